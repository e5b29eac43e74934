import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { ALLOWED_ACTION_IDS } from '../actions/action-table';
import { buildContextSnapshot, identityText, pendingInputIds, sha256Hex, type ContextInputs } from './context-snapshot';

const NOW = new Date('2026-12-13T10:20:30.456Z');
const base: ContextInputs = {
  surface: 'chat',
  focusSymbol: null,
  openRow: null,
  researchOpenSubject: null,
  ipoOpenOfferingId: null,
  openDossier: null,
  activeRunSubject: null,
  subjectAnswers: [],
  engineState: undefined,
  kiteStatus: undefined,
  appVersion: '0.2.18',
  now: NOW,
};
const nodeSha = (text: string) => createHash('sha256').update(text, 'utf8').digest('hex');

describe('the context snapshot', () => {
  it('fills every field for a plain chat screen, with its revision as Node computes it', async () => {
    const snapshot = await buildContextSnapshot(base);
    const identity = '{"active_jobs":[],"current_surface":"chat","focused_entity":"","pending_inputs":[]}';
    expect(snapshot).toEqual({
      schema_version: 1,
      context_revision: `sha256:${nodeSha(identity)}`,
      generated_at: '2026-12-13T10:20:30.456Z',
      client: 'linux',
      app_version: '0.2.18',
      current_surface: 'chat',
      focused_entity: '',
      active_jobs: [],
      pending_inputs: [],
      portfolio_summary: {},
      operator_lens: {},
      conversation_summary: {},
      research_state: {},
      provider_capability: { llm: 'unknown', kite: 'unknown' },
      allowed_action_ids: [...ALLOWED_ACTION_IDS],
      warnings: [],
    });
    expect(Object.keys(snapshot).slice(0, 2)).toEqual(['schema_version', 'context_revision']);
    expect(snapshot.context_revision).toMatch(/^sha256:[0-9a-f]{64}$/);
  });

  it('hashes the open dossier, the exchange, the run and the pending inputs in the fixed key order', async () => {
    const snapshot = await buildContextSnapshot({
      ...base,
      surface: 'research',
      researchOpenSubject: 'TCS',
      openDossier: { id: 12, subject: 'TCS', exchange: 'NSE', revision: 3, revised_at: 1_700_000_000, stage: 'financials', status: 'active' },
      activeRunSubject: 'INFY',
      subjectAnswers: [
        { pending_inputs: [{ id: 'b', status: 'pending' }, { input_id: 7, status: 'pending' }, { id: 'z', status: 'answered' }] },
        { pending_inputs: [{ id: 'b', status: 'pending' }, { id: 'a', input_id: 9, status: 'pending' }] },
      ],
    });
    const identity =
      '{"active_jobs":["INFY"],"current_surface":"research","focused_entity":"TCS","focused_exchange":"NSE",' +
      '"pending_inputs":["7","a","b"],"research_identity":"dossier:12:revision:3:updated:1700000000:stage:financials"}';
    expect(identityText(snapshot)).toBe(identity);
    expect(snapshot.context_revision).toBe(`sha256:${nodeSha(identity)}`);
    expect(snapshot.research_state).toEqual({ subject: 'INFY', stage: 'financials', status: 'running' });
  });

  it('reads the focused entity and exchange per surface', async () => {
    const row = { symbol: 'INFY', exchange: 'BSE' };
    const cases: Array<[Partial<ContextInputs>, string, string | undefined]> = [
      [{ surface: 'portfolio', openRow: row, focusSymbol: 'TCS' }, 'INFY', 'BSE'],
      [{ surface: 'portfolio', focusSymbol: 'TCS' }, '', undefined],
      [{ surface: 'research', ipoOpenOfferingId: 'acme-1' }, 'acme-1', undefined],
      [{ surface: 'research', researchOpenSubject: 'TCS', ipoOpenOfferingId: 'acme-1' }, 'TCS', undefined],
      [{ surface: 'market', focusSymbol: 'TCS', openRow: row }, 'TCS', undefined],
    ];
    for (const [inputs, entity, exchange] of cases) {
      const snapshot = await buildContextSnapshot({ ...base, ...inputs });
      expect([snapshot.focused_entity, snapshot.focused_exchange]).toEqual([entity, exchange]);
    }
  });

  it('changes its revision with the screen but not with the time or the capabilities', async () => {
    const first = await buildContextSnapshot(base);
    const later = await buildContextSnapshot({ ...base, now: new Date(0), engineState: { llm: { key_set: true } } });
    const elsewhere = await buildContextSnapshot({ ...base, surface: 'news' });
    expect(later.context_revision).toBe(first.context_revision);
    expect(elsewhere.context_revision).not.toBe(first.context_revision);
  });

  it('cuts the research state texts to 120 scalar values and falls back through the stage fields', async () => {
    const long = '\u{1F600}'.repeat(130);
    const snapshot = await buildContextSnapshot({
      ...base,
      researchOpenSubject: 'TCS',
      openDossier: { stage_cursor: long, stage: 'x', status: 'draft' },
    });
    expect(snapshot.research_state).toEqual({ subject: 'TCS', stage: '\u{1F600}'.repeat(120), status: 'draft' });
    expect(snapshot.research_identity).toBe('dossier::revision::updated::stage:x');
  });

  it.each<[unknown, unknown, string, string]>([
    [{ llm: { key_set: true } }, { connected: true, fresh: true }, 'ready', 'verified'],
    [{ llm: { key_set: false } }, { connected: true, fresh: false }, 'missing', 'expired'],
    [{ llm: { key_set: 'yes' } }, { pinned: true }, 'unknown', 'stored'],
    [{}, {}, 'unknown', 'none'],
    [undefined, undefined, 'unknown', 'unknown'],
  ])('provider capability of %o and %o: %s, %s', async (engineState, kiteStatus, llm, kite) => {
    const snapshot = await buildContextSnapshot({ ...base, engineState, kiteStatus });
    expect(snapshot.provider_capability).toEqual({ llm, kite });
  });
});

describe('pending inputs and hashing', () => {
  it('keeps at most 200 distinct sorted ids', () => {
    const inputs = Array.from({ length: 250 }, (_, i) => ({ id: `in-${String(i).padStart(3, '0')}`, status: 'pending' }));
    const ids = pendingInputIds([{ pending_inputs: inputs }, { pending_inputs: inputs }]);
    expect(ids).toHaveLength(200);
    expect(ids[0]).toBe('in-000');
    expect(ids[199]).toBe('in-199');
  });

  it.each(['', 'abc', 'Tata Motors — ₹', '\u{1F600}'.repeat(100)])('sha256Hex(%j) matches Node', async (text) => {
    expect(await sha256Hex(text)).toBe(nodeSha(text));
  });
});
