import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import { CHAT_CLEAR_REFUSED } from '../../chat/texts';
import type { VoiceReceipt } from '../../ops/voice-ops';
import { OperationRefused } from '../../ops/request';
import type { OpenDossierAnswer, ResearchSubjectAnswer } from '../../ops/schemas/research';
import { holdingKey, type Row } from '../../portfolio/model';
import { PORTFOLIO_OVERVIEW_KEY } from '../../queries/keys';
import { openDossierFlow } from '../../research/flow/open-dossier-flow';
import { researchSubjectKey } from '../../research/queries';
import { createAppStore, type AppState, type AppStore } from '../../store/app-store';
import { buildContextSnapshot } from '../context/context-snapshot';
import { gatherContextInputs } from '../context/gather-context';
import { ActionRunner } from './action-runner';
import { executeVoiceAction, type VoiceActionOps } from './execute-action';
import type { ClientActionCall } from './validate-action';

const holding = (symbol: string, exchange: string, name: string, asset_class = 'equity'): Row =>
  ({ id: `${symbol}-${exchange}`, symbol, exchange, name, asset_class, venue: 'kite' }) as Row;
const INFY_NSE = holding('INFY', 'NSE', 'Infosys Ltd');
const INFY_BSE = holding('INFY', 'BSE', 'Infosys Ltd');
const TCS = holding('TCS', 'NSE', 'Tata Consultancy Services');
const CASH = holding('INR', 'CASH', 'Cash balance', 'cash');

const TCS_ANSWER = {
  ok: true,
  dossier: { id: 7, subject: 'TCS', exchange: 'NSE' },
  stages: [
    { key: 'mandate', status: 'done' },
    { key: 'moat', status: 'done' },
  ],
  agent_runs: [{ id: 'job-41' }],
};

interface Rig {
  store: AppStore;
  queryClient: QueryClient;
  calls: string[];
  current: { value: boolean };
  run(action_id: string, args?: Record<string, unknown>): Promise<string>;
}

interface RigOptions {
  overview?: Row[] | null | undefined;
  /** Runs while a core request is out, as a user or the panel would. */
  during?: (store: AppStore, current: { value: boolean }) => void;
  ops?: Partial<VoiceActionOps>;
  opened?: Record<string, unknown>;
  clearChat?: () => Promise<void>;
}

function rig(options: RigOptions = {}): Rig {
  const store = createAppStore({ storage: null, persist: false });
  const state = store.getState();
  state.setPhase('shell');
  state.setConn('connected');
  state.select('market');
  state.toggleSideColumn('portfolio');
  const queryClient = new QueryClient();
  const overview = options.overview === undefined ? [INFY_NSE, INFY_BSE, TCS, CASH] : options.overview;
  if (overview) queryClient.setQueryData(PORTFOLIO_OVERVIEW_KEY, { holdings: overview });
  queryClient.setQueryData(researchSubjectKey('TCS'), TCS_ANSWER);
  const calls: string[] = [];
  const current = { value: true };
  const during = async () => options.during?.(store, current);
  const ops: VoiceActionOps = {
    portfolioOverview: async () => {
      calls.push('portfolio.overview');
      await during();
      return { holdings: [TCS] } as never;
    },
    researchInputs: async ({ subject }) => {
      calls.push(`research.inputs ${subject}`);
      await during();
      return { ok: true, inputs: [{ field: 'capex' }, { field: 'order_book' }] };
    },
    restartResearch: async (subject) => {
      calls.push(`research.restart ${subject}`);
      await during();
      return { ok: true };
    },
    providerCapability: async (force) => {
      calls.push(`providers.capability force=${force}`);
      await during();
      return { ok: true };
    },
    ...options.ops,
  };
  const research = {
    openDossier: async (subject: string, exchange?: string) => {
      calls.push(`research.open ${subject} ${exchange ?? '-'}`);
      return { ok: true, subject, ...options.opened } as unknown as OpenDossierAnswer;
    },
    researchSubject: async (subject: string) => {
      await during();
      return (subject === 'TCS' ? TCS_ANSWER : { ok: true, stages: [], dossier: { id: 9, subject } }) as unknown as ResearchSubjectAnswer;
    },
  };
  const frames: string[] = [];
  const run = (action_id: string, args: Record<string, unknown> = {}) =>
    executeVoiceAction(
      { action_id, call_id: 'c1', context_revision: 'sha256:x', arguments: args },
      {
        store,
        queryClient,
        current: () => current.value,
        ops,
        openDossier: (client, subject, exchange, stillWanted) =>
          openDossierFlow(client, subject, exchange, stillWanted, { store, ops: research }),
        clearChat: async () => {
          calls.push(`clear after ${frames.length} frames on ${store.getState().selection}`);
          if (options.clearChat) await options.clearChat();
        },
        nextFrame: async () => {
          frames.push('frame');
        },
      },
    );
  return { store, queryClient, calls, current, run };
}

type Fields = Partial<Pick<AppState, 'hiddenSideColumns' | 'selection' | 'settingsPane' | 'focusSymbol' | 'researchOpenSubject' | 'researchMode'>> & {
  workspace?: Record<string, unknown>;
};

function fields(store: AppStore, expected: Fields): Fields {
  const state = store.getState();
  const seen: Fields = {};
  for (const name of Object.keys(expected) as (keyof Fields)[]) {
    if (name === 'workspace') {
      seen.workspace = Object.fromEntries(Object.keys(expected.workspace ?? {}).map((key) => [key, state.workspace[key]]));
    } else {
      (seen as Record<string, unknown>)[name] = state[name];
    }
  }
  return seen;
}

describe('executing a client action', () => {
  it.each<[string, Record<string, unknown>, string, Fields, ((r: Rig) => void)?]>([
    ['app_navigate', { target: 'news' }, 'Opened news.', { selection: 'news' }],
    ['app_navigate', { target: 'keys' }, 'Opened keys.', { selection: 'settings', settingsPane: 'connections' }],
    ['app_navigate', { target: 'plugins' }, 'Opened plugins.', { selection: 'settings', settingsPane: 'plugins' }],
    [
      'app_open_holding',
      { symbol: ' tcs ' },
      'Opened TCS on NSE.',
      { selection: 'portfolio', hiddenSideColumns: [], focusSymbol: 'TCS', workspace: { 'portfolio:selected': holdingKey(TCS), 'portfolio:query': '', 'portfolio:tab': 'equities' } },
    ],
    ['app_open_holding', { symbol: 'INR' }, 'Opened INR on CASH.', { workspace: { 'portfolio:tab': 'cash' } }],
    ['app_apply_filter', { target: 'portfolio', value: 'bank' }, 'Applied the filter.', { selection: 'portfolio', workspace: { 'portfolio:query': 'bank' } }],
    [
      'app_apply_filter',
      { target: 'research', value: 'it' },
      'Applied the filter.',
      { selection: 'research', researchOpenSubject: null, researchMode: 'stocks', workspace: { 'research:listQuery': 'it' } },
    ],
    ['app_open_dossier', { subject: 'tcs' }, 'Opened TCS.', { selection: 'research', researchOpenSubject: 'TCS' }],
    ['research_open_result', { job_id: 'job-41' }, 'Opened research results for TCS.', { researchOpenSubject: 'TCS' }],
    [
      'research_start',
      { subject: 'TCS', lens: 'value' },
      'Opened the decision brief with the requested lens for review. Review it before starting research.',
      { workspace: { 'dossier:TCS:requestedLens': 'value', 'dossier:TCS:briefOpen': true } },
    ],
    [
      'research_submit_brief',
      { subject: 'TCS' },
      'Opened the decision brief. Review it before starting research.',
      { workspace: { 'dossier:TCS:requestedLens': '', 'dossier:TCS:briefOpen': true } },
    ],
    [
      'research_submit_input',
      { subject: 'TCS', field: 'capex' },
      'Opened the evidence form for capex.',
      { researchOpenSubject: 'TCS', workspace: { 'dossier:TCS:inputField': 'capex', 'dossier:TCS:sheet': 'inputs' } },
      (r) => expect(r.queryClient.getQueryData(['research', 'inputs', 'TCS'])).toMatchObject({ inputs: [{ field: 'capex' }, { field: 'order_book' }] }),
    ],
    ['research_submit_input', { subject: 'TCS' }, 'Opened the evidence form.', { workspace: { 'dossier:TCS:inputField': '', 'dossier:TCS:sheet': 'inputs' } }],
    ['research_redo_stage', { subject: 'TCS', stage: 'moat' }, 'Opened the stage. Review it before redoing it.', { workspace: { 'dossier:TCS:stage': 'moat' } }],
    ['report_export', { subject: 'TCS' }, 'Opened the report export form. Review delivery and choose Save.', { workspace: { 'dossier:TCS:sheet': 'export' } }],
    ['provider_recheck', { provider: 'fundamentals' }, 'Provider capabilities rechecked.', {}, (r) => expect(r.calls).toEqual(['providers.capability force=true'])],
    [
      'portfolio_sync',
      {},
      'Portfolio snapshot refreshed.',
      {},
      (r) => expect(r.queryClient.getQueryData(PORTFOLIO_OVERVIEW_KEY)).toEqual({ holdings: [TCS] }),
    ],
    ['research_restart', { subject: 'TCS' }, 'Started a new research revision.', {}, (r) => expect(r.calls).toEqual(['research.restart TCS'])],
    ['chat_clear_history', {}, 'Chat history cleared.', { selection: 'chat' }, (r) => expect(r.calls).toEqual(['clear after 2 frames on chat'])],
  ])('%s %j', async (actionId, args, result, expected, more) => {
    const r = rig();
    await expect(r.run(actionId, args)).resolves.toBe(result);
    expect(fields(r.store, expected)).toEqual(expected);
    more?.(r);
  });

  it.each<[string, string, Record<string, unknown>, RigOptions, string]>([
    ['an unknown section', 'app_navigate', { target: 'ipo' }, {}, 'That section is not available.'],
    ['a partial symbol of two listings', 'app_open_holding', { symbol: 'INF' }, {}, 'Several holdings match. Select the listing in Portfolio first.'],
    ['a symbol outside the book', 'app_open_holding', { symbol: 'WIPRO' }, {}, 'That holding is not in the saved book.'],
    [
      'no overview to read',
      'app_open_holding',
      { symbol: 'TCS' },
      { overview: null, ops: { portfolioOverview: () => Promise.reject(new Error('The core is busy.')) } },
      'A holdings snapshot is not available. Refresh Portfolio first.',
    ],
    ['an unknown filter target', 'app_apply_filter', { target: 'market', value: 'x' }, {}, 'That filter is not available.'],
    ['a dossier of a symbol with two listings', 'app_open_dossier', { subject: 'INFY' }, {}, "Choose the holding's listing in Portfolio first."],
    ['a job that is not loaded', 'research_open_result', { job_id: 'job-9' }, {}, 'That research result is not loaded. Open its dossier in Research.'],
    ['a field not requested', 'research_submit_input', { subject: 'TCS', field: 'roe' }, {}, 'That evidence field is not requested by this dossier.'],
    [
      'evidence requests refused',
      'research_submit_input',
      { subject: 'TCS' },
      { ops: { researchInputs: () => Promise.reject(new OperationRefused('Could not load evidence requests. Try again.')) } },
      'Could not load evidence requests. Try again.',
    ],
    ['a stage the dossier lacks', 'research_redo_stage', { subject: 'TCS', stage: 'valuation' }, {}, 'That stage is not in this dossier.'],
    ['a refused restart', 'research_restart', { subject: 'TCS' }, { ops: { restartResearch: async () => ({ ok: false }) } }, 'The research revision could not be restarted.'],
    ['a busy chat', 'chat_clear_history', {}, { clearChat: () => Promise.reject(new Error(CHAT_CLEAR_REFUSED)) }, CHAT_CLEAR_REFUSED],
    ['an action outside the table', 'app_place_order', { symbol: 'TCS' }, {}, 'That action is not permitted.'],
  ])('refuses %s', async (_name, actionId, args, options, text) => {
    const r = rig(options);
    await expect(r.run(actionId, args)).rejects.toThrow(text);
  });

  it('refuses to show the evidence form once the tab moved while its requests loaded', async () => {
    const r = rig({
      ops: {
        researchInputs: async () => {
          r.store.getState().select('chat');
          return { inputs: [] };
        },
      },
    });
    await expect(r.run('research_submit_input', { subject: 'TCS' })).rejects.toThrow('The screen changed before the evidence form could be shown.');
    expect(r.store.getState().workspace['dossier:TCS:sheet']).toBeUndefined();
  });

  it('refuses a running research before restarting, without a request', async () => {
    const r = rig();
    r.store.getState().claimRun('stock', 'INFY');
    await expect(r.run('research_restart', { subject: 'TCS' })).rejects.toThrow('Stop the active research run before restarting a revision.');
    expect(r.calls).toEqual([]);
  });

  it.each<[string, (store: AppStore, current: { value: boolean }) => void]>([
    ['a disconnected core', (store) => store.getState().setConn('disconnected')],
    ['a closed panel or changed epoch', (_store, current) => (current.value = false)],
    ['a screen outside the workspace', (store) => store.getState().setPhase('sign-in')],
  ])('does nothing with %s', async (_name, before) => {
    const r = rig();
    before(r.store, r.current);
    await expect(r.run('app_navigate', { target: 'news' })).rejects.toThrow('The engine is offline. No action was applied.');
    expect(r.store.getState().selection).toBe('market');
  });

  it.each<[string, string, Record<string, unknown>, (store: AppStore, current: { value: boolean }) => void]>([
    ['the panel closes during a refresh', 'portfolio_sync', {}, (_store, current) => (current.value = false)],
    ['the account signs out during a refresh', 'portfolio_sync', {}, (store) => store.getState().signOut()],
    ['the core drops during a dossier read', 'report_export', { subject: 'TCS' }, (store) => store.getState().setConn('disconnected')],
    ['the panel closes during a recheck', 'provider_recheck', { provider: 'x' }, (_store, current) => (current.value = false)],
    ['the panel closes during a restart', 'research_restart', { subject: 'TCS' }, (_store, current) => (current.value = false)],
    [
      'the panel closes while a missing overview loads',
      'app_open_holding',
      { symbol: 'TCS' },
      (_store, current) => (current.value = false),
    ],
  ])('ends quietly when %s', async (name, actionId, args, during) => {
    const r = rig({ during, overview: name.includes('missing overview') ? null : undefined });
    const cachedBefore = r.queryClient.getQueryData(PORTFOLIO_OVERVIEW_KEY);
    await expect(r.run(actionId, args)).rejects.toThrow('The voice session ended.');
    expect(r.queryClient.getQueryData(PORTFOLIO_OVERVIEW_KEY)).toEqual(cachedBefore);
    expect(r.store.getState().workspace['dossier:TCS:sheet']).toBeUndefined();
    expect(r.store.getState().workspace['portfolio:selected']).toBeUndefined();
  });
});

describe('a client action through the runner', () => {
  function wired(r: Rig, during?: () => void) {
    const receipts: VoiceReceipt[] = [];
    const snapshot = () =>
      buildContextSnapshot(gatherContextInputs(r.store.getState(), r.queryClient, '0.2.18', new Date('2026-12-13T00:00:00Z')));
    const runner = new ActionRunner({
      sessionId: 's-1',
      freshRevision: async () => (await snapshot()).context_revision,
      execute: (call: ClientActionCall, current: () => boolean) =>
        executeVoiceAction(call, {
          store: r.store,
          queryClient: r.queryClient,
          current,
          ops: {
            portfolioOverview: async () => {
              during?.();
              return { holdings: [TCS] } as never;
            },
          },
        }),
      sendReceipt: async (_id, receipt) => {
        receipts.push(receipt);
      },
      current: () => r.current.value,
      now: () => new Date('2026-12-13T00:00:01Z'),
    });
    return { receipts, runner, snapshot };
  }

  it('reports a durable action confirmed after a tab switch as stale, and never runs it', async () => {
    const r = rig();
    const { receipts, runner, snapshot } = wired(r);
    const seen = await snapshot();
    const call = { action_id: 'portfolio_sync', call_id: 'c9', context_revision: seen.context_revision, arguments: {} };
    expect(await runner.apply(call)).toBe('confirm');
    r.store.getState().select('research');
    await runner.apply(call, true);
    expect(receipts.map((receipt) => [receipt.status, receipt.summary])).toEqual([
      ['stale', 'The screen or active research changed. Ask again before applying this action.'],
    ]);
    expect(r.queryClient.getQueryData(PORTFOLIO_OVERVIEW_KEY)).toMatchObject({ holdings: [INFY_NSE, INFY_BSE, TCS, CASH] });
  });

  it('drops a refresh whose panel closed while it ran: no cache change, no receipt', async () => {
    const r = rig();
    const { receipts, runner, snapshot } = wired(r, () => (r.current.value = false));
    const call = { action_id: 'portfolio_sync', call_id: 'c9', context_revision: (await snapshot()).context_revision, arguments: {} };
    expect(await runner.apply(call, true)).toBe('skipped');
    expect(receipts).toEqual([]);
    expect(r.queryClient.getQueryData(PORTFOLIO_OVERVIEW_KEY)).toMatchObject({ holdings: [INFY_NSE, INFY_BSE, TCS, CASH] });
  });

  it('opens the open listing for a partial symbol and reports it executed', async () => {
    const r = rig();
    r.store.getState().setWorkspace('portfolio:selected', holdingKey(INFY_NSE));
    const { receipts, runner } = wired(r);
    await runner.apply({ action_id: 'app_open_holding', call_id: 'c1', context_revision: 'sha256:old', arguments: { symbol: 'INF' } });
    expect(receipts.map((receipt) => [receipt.status, receipt.summary])).toEqual([['executed', 'Opened INFY on NSE.']]);
    expect(r.store.getState().selection).toBe('portfolio');
  });
});
