import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import { holdingKey, type Row } from '../../portfolio/model';
import { buildContextSnapshot } from './context-snapshot';
import { gatherContextInputs, screenIdentity, type ScreenFacts } from './gather-context';

const INFY_BSE = { id: 2, symbol: 'INFY', exchange: 'BSE', name: 'Infosys' } as Row;

function cache() {
  const client = new QueryClient();
  client.setQueryData(['portfolio', 'overview'], { ok: true, holdings: [{ id: 1, symbol: 'INFY', exchange: 'NSE' }, INFY_BSE] });
  client.setQueryData(['research', 'subject', 'TCS'], {
    ok: true,
    dossier: { id: 5, subject: 'TCS', exchange: 'NSE', revision: 2, updated_ts: 99, stage: 'moat', status: 'active' },
    pending_inputs: [{ id: 'p1', status: 'pending' }],
  });
  client.setQueryData(['research', 'subject', 'INFY'], { ok: true, pending_inputs: [{ input_id: 3, status: 'pending' }] });
  client.setQueryData(['state'], { llm: { key_set: false } });
  client.setQueryData(['kite', 'status'], { connected: true, fresh: false, pinned: false });
  return client;
}

const facts = (set: Partial<ScreenFacts>): ScreenFacts => ({
  selection: 'portfolio',
  focusSymbol: null,
  researchOpenSubject: null,
  ipoOpenOfferingID: null,
  activeRun: null,
  workspace: {},
  sessionGeneration: 1,
  ...set,
});

describe('gathering the screen for a snapshot', () => {
  it('reads the open row, the open dossier and every cached subject answer', async () => {
    const inputs = gatherContextInputs(
      facts({ workspace: { 'portfolio:selected': holdingKey(INFY_BSE) }, researchOpenSubject: 'TCS' }),
      cache(),
      '0.2.18',
      new Date(0),
    );
    const snapshot = await buildContextSnapshot(inputs);
    expect(snapshot).toMatchObject({
      current_surface: 'portfolio',
      focused_entity: 'INFY',
      focused_exchange: 'BSE',
      pending_inputs: ['3', 'p1'],
      research_identity: 'dossier:5:revision:2:updated:99:stage:moat',
      research_state: { subject: 'TCS', stage: 'moat', status: 'active' },
      provider_capability: { llm: 'missing', kite: 'expired' },
    });
  });

  it('changes its screen identity with the tab, the subject, the open row, the run and the account', () => {
    const base = facts({});
    const variants = [
      facts({ selection: 'chat' }),
      facts({ researchOpenSubject: 'TCS' }),
      facts({ workspace: { 'portfolio:selected': 'x' } }),
      facts({ activeRun: { id: 1, kind: 'stock', subject: 'TCS', turns: 0 } as ScreenFacts['activeRun'] }),
      facts({ sessionGeneration: 2 }),
    ];
    for (const variant of variants) expect(screenIdentity(variant)).not.toBe(screenIdentity(base));
    expect(screenIdentity(facts({ focusSymbol: 'TCS' }))).toBe(screenIdentity(base));
  });
});
