import { describe, expect, it } from 'vitest';
import { kiteDetail, kiteNeedsAttention, kiteOutcome, type KiteSession } from './kite';

const session = (connected: boolean, fresh: boolean): KiteSession => ({ connected, fresh, pinned: false });

describe('the Kite card status', () => {
  it.each([
    [false, true, session(true, true), 'Not connected', false],
    [true, false, session(true, true), 'Off — the credentials stay in your credential vault', false],
    [true, true, session(true, true), 'Connected', false],
    [true, true, session(true, false), 'Expired', true],
    [true, true, session(false, false), 'Key saved — not verified', false],
  ])('stored %s, on %s → %s', (stored, on, kite, text, attention) => {
    expect(kiteDetail({ stored, on }, kite)).toBe(text);
    expect(kiteNeedsAttention({ stored, on }, kite)).toBe(attention);
  });

  it.each([
    [null, null],
    [{ ok: true, cancelled: true }, null],
    [{ ok: false }, 'refused'],
    [{ ok: true, sync: { ok: true, imported: 12 } }, { text: 'Kite verified — synced 12 holdings.', ok: true }],
    [{ ok: true, sync: { ok: true } }, { text: 'Kite verified — synced 0 holdings.', ok: true }],
    [{ ok: true, sync: { ok: false, detail: 'Token expired.' } }, { text: 'Token expired.', ok: false }],
    [{ ok: true }, { text: "Credentials saved. Complete today's Kite login to verify and sync holdings.", ok: false }],
  ])('answer %j reads %j', (answer, outcome) => expect(kiteOutcome(answer)).toEqual(outcome));
});
