// Runs one checked client action against the store and the screens.
//
// The entry point for the voice panel:
//
//   executeVoiceAction(call, { store, queryClient, current }): Promise<string>
//
// `call` has already passed `checkAction` (table, arguments, call id, context
// revision, confirmation); `current()` answers whether the panel is still open
// and the turn's epoch unchanged. The promise resolves with the result text
// that becomes the receipt's summary, or rejects with an Error whose message
// is the refusal. It is meant as `ActionRunnerDeps.execute`, which hands over
// the runner's own liveness check:
//
//   execute: (call, current) => executeVoiceAction(call, { store: appStore, queryClient, current })
//
// The other members of the deps (operations, the dossier opener, the chat
// clear, the frame wait) default to the real ones and exist for tests.
import type { QueryClient } from '@tanstack/react-query';
import { requestChatClear } from '../../chat/clear-handler';
import { engineOps } from '../../ops/engine-ops';
import { portfolioOps } from '../../ops/portfolio-ops';
import { researchOps } from '../../ops/research-ops';
import type { PortfolioOverviewAnswer } from '../../ops/schemas/portfolio';
import type { ResearchSubjectAnswer } from '../../ops/schemas/research';
import { holdingKey, type Row } from '../../portfolio/model';
import { PORTFOLIO_OVERVIEW_KEY } from '../../queries/keys';
import { briefOpenKey, openDossierFlow, type OpenedDossier } from '../../research/flow/open-dossier-flow';
import { RESEARCH_INPUTS_KEY, RESEARCH_KEY, researchSubjectKey } from '../../research/queries';
import type { AppStore } from '../../store/app-store';
import type { Surface } from '../../store/surfaces';
import { openRowKey } from '../context/gather-context';
import { dossierExchange, matchHolding, openedHoldingText } from './holding-match';
import type { ClientActionCall } from './validate-action';

export const ACTION_TEXTS = {
  offline: 'The engine is offline. No action was applied.',
  sessionEnded: 'The voice session ended.',
  notPermitted: 'That action is not permitted.',
  sectionUnavailable: 'That section is not available.',
  filterUnavailable: 'That filter is not available.',
  noSnapshot: 'A holdings snapshot is not available. Refresh Portfolio first.',
  resultNotLoaded: 'That research result is not loaded. Open its dossier in Research.',
  fieldNotRequested: 'That evidence field is not requested by this dossier.',
  inputsScreenChanged: 'The screen changed before the evidence form could be shown.',
  stageNotInDossier: 'That stage is not in this dossier.',
  runActive: 'Stop the active research run before restarting a revision.',
  restartRefused: 'The research revision could not be restarted.',
} as const;

/** The sections `app_navigate` may show by name. */
const NAVIGABLE: readonly Surface[] = ['chat', 'portfolio', 'research', 'market', 'news', 'settings'];

export interface VoiceActionOps {
  portfolioOverview(): Promise<PortfolioOverviewAnswer>;
  researchInputs(filter: { subject: string }): Promise<{ inputs: ReadonlyArray<{ field?: string | undefined }> }>;
  restartResearch(subject: string): Promise<{ ok?: boolean | undefined }>;
  providerCapability(force: boolean): Promise<unknown>;
}

const REAL_OPS: VoiceActionOps = {
  portfolioOverview: () => portfolioOps.portfolioOverview(),
  researchInputs: (filter) => researchOps.researchInputs(filter),
  restartResearch: (subject) => researchOps.restartResearch(subject),
  providerCapability: (force) => engineOps.providerCapability(force),
};

type DossierOpener = (queryClient: QueryClient, subject: string, exchange: string | undefined, stillWanted: () => boolean) => Promise<OpenedDossier>;

export interface VoiceActionDeps {
  readonly store: AppStore;
  readonly queryClient: QueryClient;
  /** The panel is still open and the epoch that started the action unchanged. */
  current(): boolean;
  readonly ops?: Partial<VoiceActionOps>;
  readonly openDossier?: DossierOpener;
  readonly clearChat?: () => Promise<void>;
  /** Resolves at the next display frame. */
  readonly nextFrame?: () => Promise<void>;
}

const animationFrame = (): Promise<void> =>
  new Promise((resolve) => {
    requestAnimationFrame(() => resolve());
  });

const refuse = (text: string): never => {
  throw new Error(text);
};

const text = (call: ClientActionCall, name: string): string => {
  const value = call.arguments[name];
  return typeof value === 'string' ? value : '';
};

/** What one execution needs: its deps, the account it started under, and the liveness check. */
class Execution {
  readonly ops: VoiceActionOps;
  private readonly generation: number;

  constructor(readonly deps: VoiceActionDeps) {
    this.ops = { ...REAL_OPS, ...deps.ops };
    this.generation = deps.store.getState().sessionGeneration;
  }

  get state() {
    return this.deps.store.getState();
  }

  /** Before starting: an open panel, a current epoch, a connected core and the workspace shown. */
  ready(): boolean {
    const state = this.state;
    return this.deps.current() && state.conn === 'connected' && state.phase === 'shell';
  }

  /** After a fetch: the panel, the epoch and the account unchanged and the core still connected. */
  alive(): boolean {
    const state = this.state;
    return this.deps.current() && state.sessionGeneration === this.generation && state.conn === 'connected';
  }

  /** Refuses with "The voice session ended." once the work is no longer wanted. */
  checkAlive(): void {
    if (!this.alive()) refuse(ACTION_TEXTS.sessionEnded);
  }

  async overviewRows(): Promise<Row[]> {
    const cached = this.deps.queryClient.getQueryData<PortfolioOverviewAnswer>(PORTFOLIO_OVERVIEW_KEY);
    if (cached) return cached.holdings as Row[];
    let fetched: PortfolioOverviewAnswer;
    try {
      fetched = await this.ops.portfolioOverview();
    } catch {
      this.checkAlive();
      return refuse(ACTION_TEXTS.noSnapshot);
    }
    this.checkAlive();
    this.deps.queryClient.setQueryData(PORTFOLIO_OVERVIEW_KEY, fetched);
    return fetched.holdings as Row[];
  }

  cachedRows(): Row[] {
    return (this.deps.queryClient.getQueryData<PortfolioOverviewAnswer>(PORTFOLIO_OVERVIEW_KEY)?.holdings ?? []) as Row[];
  }

  /** Opens the subject's dossier with the exchange of its listing in the book. */
  async openDossier(subject: string): Promise<OpenedDossier> {
    const listing = dossierExchange(this.cachedRows(), subject, openRowKey(this.state));
    if ('error' in listing) return refuse(listing.error);
    const open = this.deps.openDossier ?? openDossierFlow;
    try {
      const opened = await open(this.deps.queryClient, subject, listing.exchange ?? undefined, () => this.alive());
      this.checkAlive();
      return opened;
    } catch (error) {
      this.checkAlive();
      throw error;
    }
  }

  dossierAnswer(subject: string): ResearchSubjectAnswer | undefined {
    return this.deps.queryClient.getQueryData<ResearchSubjectAnswer>(researchSubjectKey(subject));
  }
}

async function navigate(run: Execution, call: ClientActionCall): Promise<string> {
  const target = text(call, 'target');
  const store = run.state;
  if (target === 'keys' || target === 'plugins') {
    store.setSettingsPane(target === 'keys' ? 'connections' : 'plugins');
    store.show('settings');
  } else {
    const surface = NAVIGABLE.find((s) => s === target);
    if (!surface) return refuse(ACTION_TEXTS.sectionUnavailable);
    store.show(surface);
  }
  return `Opened ${target}.`;
}

async function openHolding(run: Execution, call: ClientActionCall): Promise<string> {
  const rows = await run.overviewRows();
  const match = matchHolding(rows, text(call, 'symbol'), openRowKey(run.state));
  if ('error' in match) return refuse(match.error);
  const { row } = match;
  const store = run.state;
  store.setWorkspace('portfolio:query', '');
  store.setWorkspace('portfolio:tab', row.asset_class === 'cash' ? 'cash' : 'equities');
  store.setWorkspace('portfolio:selected', holdingKey(row));
  store.setFocusSymbol(row.symbol);
  if (run.state.hiddenSideColumns.includes('portfolio')) run.state.toggleSideColumn('portfolio');
  run.state.show('portfolio');
  return openedHoldingText(row);
}

async function applyFilter(run: Execution, call: ClientActionCall): Promise<string> {
  const target = text(call, 'target');
  const value = text(call, 'value');
  const store = run.state;
  if (target === 'portfolio') {
    store.setWorkspace('portfolio:query', value);
  } else if (target === 'research') {
    store.setWorkspace('research:listQuery', value);
    store.openResearchSubject(null);
    store.setResearchMode('stocks');
  } else {
    return refuse(ACTION_TEXTS.filterUnavailable);
  }
  run.state.show(target);
  return 'Applied the filter.';
}

async function openDossierAction(run: Execution, call: ClientActionCall): Promise<string> {
  const opened = await run.openDossier(text(call, 'subject'));
  return opened.warning !== '' ? `Opened ${opened.subject}. ${opened.warning}` : `Opened ${opened.subject}.`;
}

async function openBrief(run: Execution, call: ClientActionCall): Promise<string> {
  const lens = text(call, 'lens');
  const opened = await run.openDossier(text(call, 'subject'));
  run.state.setWorkspace(`dossier:${opened.subject}:requestedLens`, lens);
  run.state.setWorkspace(briefOpenKey(opened.subject), true);
  return `Opened the decision brief${lens !== '' ? ' with the requested lens for review' : ''}. Review it before starting research.`;
}

async function openInputs(run: Execution, call: ClientActionCall): Promise<string> {
  const field = text(call, 'field');
  const opened = await run.openDossier(text(call, 'subject'));
  const subject = opened.subject;
  const answer = await run.ops.researchInputs({ subject });
  run.checkAlive();
  if (field !== '' && !answer.inputs.some((input) => input.field === field)) return refuse(ACTION_TEXTS.fieldNotRequested);
  run.deps.queryClient.setQueryData([...RESEARCH_INPUTS_KEY, subject], answer);
  const state = run.state;
  if (state.selection !== 'research' || state.researchOpenSubject !== subject) return refuse(ACTION_TEXTS.inputsScreenChanged);
  state.setWorkspace(`dossier:${subject}:inputField`, field);
  state.setWorkspace(`dossier:${subject}:sheet`, 'inputs');
  return `Opened the evidence form${field !== '' ? ` for ${field}` : ''}.`;
}

async function openStage(run: Execution, call: ClientActionCall): Promise<string> {
  const wanted = text(call, 'stage');
  const opened = await run.openDossier(text(call, 'subject'));
  const stages = run.dossierAnswer(opened.subject)?.stages ?? [];
  const stage = stages.find((s) => s.key === wanted || s.stage_key === wanted);
  if (!stage) return refuse(ACTION_TEXTS.stageNotInDossier);
  run.state.setWorkspace(`dossier:${opened.subject}:stage`, stage.key);
  return 'Opened the stage. Review it before redoing it.';
}

async function openExport(run: Execution, call: ClientActionCall): Promise<string> {
  const opened = await run.openDossier(text(call, 'subject'));
  run.state.setWorkspace(`dossier:${opened.subject}:sheet`, 'export');
  return 'Opened the report export form. Review delivery and choose Save.';
}

async function openResult(run: Execution, call: ClientActionCall): Promise<string> {
  const jobId = text(call, 'job_id');
  const found = run.deps.queryClient
    .getQueriesData<ResearchSubjectAnswer>({ queryKey: ['research', 'subject'] })
    .find(([, data]) => (data?.agent_runs ?? []).some((job) => String(job.id) === jobId));
  if (!found) return refuse(ACTION_TEXTS.resultNotLoaded);
  const [key, data] = found;
  const subject = data?.dossier?.subject ?? String(key[2] ?? '');
  const opened = await run.openDossier(subject);
  return `Opened research results for ${opened.subject}.`;
}

async function recheckProviders(run: Execution): Promise<string> {
  await run.ops.providerCapability(true);
  run.checkAlive();
  void run.deps.queryClient.invalidateQueries({ queryKey: ['providers'] });
  return 'Provider capabilities rechecked.';
}

async function syncPortfolio(run: Execution): Promise<string> {
  const overview = await run.ops.portfolioOverview();
  run.checkAlive();
  run.deps.queryClient.setQueryData(PORTFOLIO_OVERVIEW_KEY, overview);
  return 'Portfolio snapshot refreshed.';
}

async function restartResearch(run: Execution, call: ClientActionCall): Promise<string> {
  if (run.state.activeRun) return refuse(ACTION_TEXTS.runActive);
  const answer = await run.ops.restartResearch(text(call, 'subject').trim());
  run.checkAlive();
  if (answer.ok === false) return refuse(ACTION_TEXTS.restartRefused);
  void run.deps.queryClient.invalidateQueries({ queryKey: RESEARCH_KEY });
  return 'Started a new research revision.';
}

async function clearChat(run: Execution): Promise<string> {
  run.state.select('chat');
  const frame = run.deps.nextFrame ?? animationFrame;
  await frame();
  await frame();
  run.checkAlive();
  await (run.deps.clearChat ?? requestChatClear)();
  return 'Chat history cleared.';
}

const EXECUTORS: Readonly<Record<string, (run: Execution, call: ClientActionCall) => Promise<string>>> = {
  app_navigate: navigate,
  app_open_holding: openHolding,
  app_open_dossier: openDossierAction,
  app_apply_filter: applyFilter,
  research_open_result: openResult,
  research_start: openBrief,
  research_submit_brief: openBrief,
  research_submit_input: openInputs,
  research_redo_stage: openStage,
  report_export: openExport,
  provider_recheck: recheckProviders,
  portfolio_sync: syncPortfolio,
  research_restart: restartResearch,
  chat_clear_history: clearChat,
};

/** Runs a checked action; resolves with its result text, rejects with the refusal. */
export async function executeVoiceAction(call: ClientActionCall, deps: VoiceActionDeps): Promise<string> {
  const run = new Execution(deps);
  if (!run.ready()) return refuse(ACTION_TEXTS.offline);
  const executor = Object.prototype.hasOwnProperty.call(EXECUTORS, call.action_id) ? EXECUTORS[call.action_id] : undefined;
  if (!executor) return refuse(ACTION_TEXTS.notPermitted);
  return executor(run, call);
}
