import { describe, expect, it } from 'vitest';
import { brokerRow, deletionConfirmed, privacyRows } from './privacy';

const VAULT = 'system keyring';
const HERE = "this computer's vault";

describe('the broker row of the privacy table', () => {
  it.each([
    ['not answered or failed', undefined, 'system keyring · inventory unavailable', 'UNKNOWN', 'faint'],
    ['two connections and a cleanup', { connections: 2, cleanupRecords: 1 }, "system keyring · this computer's vault", '2 CONNECTIONS · 1 CLEANUP', 'ok'],
    ['one connection', { connections: 1, cleanupRecords: 0 }, "system keyring · this computer's vault", '1 CONNECTION', 'ok'],
    ['three connections', { connections: 3, cleanupRecords: 0 }, "system keyring · this computer's vault", '3 CONNECTIONS', 'ok'],
    ['only a cleanup left', { connections: 0, cleanupRecords: 2 }, "system keyring · this computer's vault", '0 CONNECTIONS · 2 CLEANUP', 'ok'],
    ['nothing', { connections: 0, cleanupRecords: 0 }, 'system keyring · nothing stored', 'NONE', 'faint'],
  ])('%s', (_case, counts, where, state, tone) => {
    expect(brokerRow(counts, VAULT, HERE)).toEqual({ what: 'Broker keys', where, state, tone });
  });

  it('lists five rows, the vault tag on the keys row', () => {
    const rows = privacyRows(undefined, { vault: VAULT, location: HERE, tag: 'VAULT' });
    expect(rows.map((row) => [row.what, row.state])).toEqual([
      ['Broker keys', 'UNKNOWN'],
      ['Order credentials', 'NONE'],
      ['LLM, Live & gateway keys', 'VAULT'],
      ['Control API', 'TOKEN PER LAUNCH'],
      ['Telemetry', 'NONE'],
    ]);
  });
});

describe('the deletion gate', () => {
  it.each([
    ['  FIRST.LAST_NAME@example.com ', true],
    ['first.last_name@example.com', true],
    ['first.last_name@example.org', false],
    ['first.last_name', false],
    ['', false],
  ])('"%s" confirms: %s', (typed, confirmed) => {
    expect(deletionConfirmed(typed, 'first.last_name@example.com')).toBe(confirmed);
  });

  it('an account without an e-mail cannot be confirmed by typing nothing', () => {
    expect(deletionConfirmed('', '')).toBe(false);
  });
});
