// One call of every function of the operations object and the broker wrapper,
// with the request each must send. The unit tests check the requests against
// a recording host; the contract test calls the same functions on the stand-in.
import { brokers } from '../../src/ops/broker-wrapper';
import { operations } from '../../src/ops/operations';
import { voiceOps } from '../../src/ops/voice-ops';

export type Call = (signal?: AbortSignal) => Promise<unknown>;
export interface CoreRow {
  fn: string;
  call: Call;
  op: string;
  query: Record<string, unknown> | null;
  body: unknown;
  /** The wrapper passes the caller's abort signal on. */
  signal?: true;
}
export interface HostRow {
  fn: string;
  call: Call;
  command: string;
  args: Record<string, unknown>;
}

const ops = operations;
export const coreRows: CoreRow[] = [
  // Engine, chat, news, gateway, profile, plugins, providers, planning, model sign-in.
  { fn: 'state', call: (s) => ops.state(s), op: 'state.get', query: null, body: null, signal: true },
  { fn: 'chat', call: (s) => ops.chat('How did INFY guide?', { signal: s }), op: 'chat.send', query: null, body: { message: 'How did INFY guide?', session_id: 'default' }, signal: true },
  { fn: 'chatHistory', call: (s) => ops.chatHistory('banks-q4', { beforeId: 41, signal: s }), op: 'chat.history', query: { limit: '200', session_id: 'banks-q4', before_id: '41' }, body: null, signal: true },
  { fn: 'clearChatHistory', call: () => ops.clearChatHistory('default'), op: 'chat.historyClear', query: { session_id: 'default' }, body: null },
  { fn: 'chatSessions', call: (s) => ops.chatSessions(s), op: 'chat.sessions', query: null, body: null, signal: true },
  { fn: 'renameChatSession', call: () => ops.renameChatSession('banks-q4', 'Banks'), op: 'chat.sessionRename', query: null, body: { id: 'banks-q4', title: 'Banks' } },
  { fn: 'deleteChatSession', call: () => ops.deleteChatSession('banks-q4'), op: 'chat.sessionDelete', query: { id: 'banks-q4' }, body: null },
  { fn: 'newsState', call: (s) => ops.newsState(s), op: 'news.state', query: null, body: null, signal: true },
  { fn: 'newsGather', call: () => ops.newsGather('india', { symbol: 'INFY' }), op: 'news.gather', query: null, body: { market: 'india', silent: false, lookback_hours: 24, topics: [], max_items: 25, symbol: 'INFY' } },
  { fn: 'setNewsFeed', call: () => ops.setNewsFeed('https://feeds.example.com/a.xml', false), op: 'news.feedSet', query: null, body: { url: 'https://feeds.example.com/a.xml', enabled: false } },
  { fn: 'telegramState', call: (s) => ops.telegramState(s), op: 'news.telegramState', query: null, body: null, signal: true },
  { fn: 'setTelegram', call: () => ops.setTelegram({ window_hours: 48, folder: '/tmp/t' }), op: 'news.telegramSet', query: null, body: { window_hours: 48, folder: '/tmp/t' } },
  { fn: 'gatewayState', call: () => ops.gatewayState(), op: 'gateway.state', query: null, body: null },
  { fn: 'reloadGateway', call: () => ops.reloadGateway(), op: 'gateway.reload', query: null, body: null },
  { fn: 'profile', call: () => ops.profile(), op: 'profile.get', query: null, body: null },
  { fn: 'saveProfile', call: () => ops.saveProfile({ horizon: '5-10y', consent: true }), op: 'profile.save', query: null, body: { horizon: '5-10y', consent: true } },
  { fn: 'deleteProfile', call: () => ops.deleteProfile(), op: 'profile.delete', query: null, body: null },
  { fn: 'pluginsList', call: (s) => ops.pluginsList(s), op: 'plugins.list', query: null, body: null, signal: true },
  { fn: 'providerCapability', call: () => ops.providerCapability(true), op: 'providers.capability', query: { force: '1' }, body: null },
  { fn: 'planningCatalog', call: () => ops.planningCatalog(), op: 'planning.catalog', query: null, body: null },
  { fn: 'planningCompute', call: () => ops.planningCompute('position_size', { value: 2150000, symbol: 'INFY' }), op: 'planning.compute', query: null, body: { op: 'position_size', value: 2150000, symbol: 'INFY' } },
  { fn: 'codexLogin', call: () => ops.codexLogin(), op: 'llm.codexLogin', query: null, body: null },
  // Portfolio, market data, market move.
  { fn: 'portfolioState', call: (s) => ops.portfolioState(s), op: 'portfolio.state', query: null, body: null, signal: true },
  { fn: 'portfolioOverview', call: (s) => ops.portfolioOverview(s), op: 'portfolio.overview', query: null, body: null, signal: true },
  { fn: 'portfolioActivity', call: () => ops.portfolioActivity(), op: 'portfolio.activity', query: { limit: '100', offset: '0' }, body: null },
  { fn: 'portfolioSyncCsv', call: () => ops.portfolioSyncCsv('symbol,qty\nINFY,1\n'), op: 'portfolio.syncCsv', query: null, body: { csv: 'symbol,qty\nINFY,1\n', label: 'manual' } },
  { fn: 'portfolioSyncBroker', call: () => ops.portfolioSyncBroker('zerodha'), op: 'portfolio.syncBroker', query: null, body: { venue: 'zerodha' } },
  { fn: 'syncActivity', call: () => ops.syncActivity('zerodha'), op: 'portfolio.syncActivity', query: null, body: { venue: 'zerodha' } },
  { fn: 'manualBookReview', call: () => ops.manualBookReview(), op: 'portfolio.manualReview', query: null, body: null },
  { fn: 'manualBookReconcile', call: () => ops.manualBookReconcile(1, 'r-2026-03-13-1'), op: 'portfolio.manualReconcile', query: null, body: { keep_account_id: 1, revision: 'r-2026-03-13-1' } },
  { fn: 'marketChart', call: () => ops.marketChart({ symbol: 'INFY', exchange: 'NSE', range: '1y', benchmark: true }), op: 'market.chart', query: { symbol: 'INFY', exchange: 'NSE', range: '1y', benchmark: '1' }, body: null },
  { fn: 'marketLevels', call: () => ops.marketLevels({ symbol: 'INFY', recentDays: 30, currency: 'INR' }), op: 'market.levels', query: { symbol: 'INFY', recent_days: '30', currency: 'INR' }, body: null },
  { fn: 'searchSymbols', call: () => ops.searchSymbols('inf'), op: 'market.search', query: { q: 'inf', limit: '8' }, body: null },
  { fn: 'marketMoveState', call: (s) => ops.marketMoveState(s), op: 'marketMove.state', query: null, body: null, signal: true },
  { fn: 'marketMoveReport', call: (s) => ops.marketMoveReport({ sessionDate: '2026-03-13', runId: 7 }, s), op: 'marketMove.report', query: { session_date: '2026-03-13', run_id: '7' }, body: null, signal: true },
  { fn: 'marketMoveRun', call: () => ops.marketMoveRun('manual', { force: true }), op: 'marketMove.run', query: null, body: { trigger: 'manual', force: true } },
  { fn: 'marketMoveProgress', call: (s) => ops.marketMoveProgress(8, { signal: s }), op: 'marketMove.progress', query: { id: '8', after: '0' }, body: null, signal: true },
  { fn: 'marketMoveCancel', call: () => ops.marketMoveCancel(8), op: 'marketMove.cancel', query: null, body: { id: 8 } },
  // Voice.
  { fn: 'voice.sessionCreate', call: () => voiceOps.sessionCreate(), op: 'voice.sessionCreate', query: null, body: {} },
  { fn: 'voice.context', call: () => voiceOps.context({ schema_version: 1 }), op: 'voice.context', query: null, body: { snapshot: { schema_version: 1 } } },
  { fn: 'voice.turn', call: () => voiceOps.turn({ sessionId: 'vs-1', turnId: 't-1', transcript: 'what moved TCS', contextRevision: 'sha256:ab', clientContext: { schema_version: 1 }, locale: 'en-US', requestId: 77 }), op: 'voice.turn', query: null, body: { session_id: 'vs-1', turn_id: 't-1', transcript: 'what moved TCS', context_revision: 'sha256:ab', client_context: { schema_version: 1 }, locale: 'en-US' } },
  { fn: 'voice.abort', call: () => voiceOps.abort('vs-1', 't-1'), op: 'voice.abort', query: null, body: { session_id: 'vs-1', turn_id: 't-1' } },
  { fn: 'voice.sessionEnd', call: () => voiceOps.sessionEnd('vs-1'), op: 'voice.sessionEnd', query: null, body: { session_id: 'vs-1' } },
  { fn: 'voice.actionReceipt', call: () => voiceOps.actionReceipt('vs-1', { call_id: 'c-1', action_id: 'app_navigate', status: 'denied', summary: 'Cancelled', timestamp: '2026-12-13T10:00:00.000Z' }), op: 'voice.actionReceipt', query: null, body: { session_id: 'vs-1', receipt: { call_id: 'c-1', action_id: 'app_navigate', status: 'denied', summary: 'Cancelled', timestamp: '2026-12-13T10:00:00.000Z' } } },
  { fn: 'voice.live', call: () => voiceOps.live({ session_id: 'vs-1', pcm: '', sample_rate: 16000, channels: 1, end: false }), op: 'voice.live', query: null, body: { session_id: 'vs-1', pcm: '', sample_rate: 16000, channels: 1, end: false } },
  // Research, evidence, fundamentals, IPO.
  { fn: 'researchList', call: (s) => ops.researchList(s), op: 'research.state', query: null, body: null, signal: true },
  { fn: 'researchSubject', call: (s) => ops.researchSubject('INFY', s), op: 'research.state', query: { subject: 'INFY' }, body: null, signal: true },
  { fn: 'researchCursor', call: (s) => ops.researchCursor('TCS', s), op: 'research.state', query: { subject: 'TCS', detail: 'cursor' }, body: null, signal: true },
  { fn: 'openDossier', call: () => ops.openDossier('HDFCBANK', 'NSE'), op: 'research.open', query: null, body: { subject: 'HDFCBANK', exchange: 'NSE' } },
  { fn: 'advanceResearch', call: (s) => ops.advanceResearch('TCS', { dossierId: 12, signal: s }), op: 'research.advance', query: null, body: { subject: 'TCS', dossier_id: 12 }, signal: true },
  { fn: 'restartResearch', call: () => ops.restartResearch('TCS'), op: 'research.restart', query: null, body: { subject: 'TCS' } },
  { fn: 'redoResearchStage', call: () => ops.redoResearchStage('TCS', 'moat'), op: 'research.redoStage', query: null, body: { subject: 'TCS', stage: 'moat' } },
  { fn: 'refreshResearchStages', call: () => ops.refreshResearchStages('INFY', ['catalysts']), op: 'research.refresh', query: null, body: { subject: 'INFY', stages: ['catalysts'] } },
  { fn: 'suggestFalsifiers', call: () => ops.suggestFalsifiers('INFY'), op: 'research.briefSuggest', query: null, body: { subject: 'INFY' } },
  {
    fn: 'setBrief',
    call: () => ops.setBrief({ subject: 'INFY', question: 'Can INFY compound at 12%?', falsifiers: ['TCV below 1.5bn'], approved: true, overrideReason: 'Known risk' }),
    op: 'research.briefSet',
    query: null,
    body: {
      subject: 'INFY', question: 'Can INFY compound at 12%?', research_question: 'Can INFY compound at 12%?', edge_sentence: 'Can INFY compound at 12%?',
      falsifiers: ['TCV below 1.5bn'], approved: true,
      brief: { research_question: 'Can INFY compound at 12%?', edge_sentence: 'Can INFY compound at 12%?', falsifiers: ['TCV below 1.5bn'], override_reason: 'Known risk' },
      override_brief: true,
    },
  },
  { fn: 'requestResearchReport', call: () => ops.requestResearchReport('INFY'), op: 'research.report', query: null, body: { subject: 'INFY', deliver: false } },
  { fn: 'requestResearchAudit', call: () => ops.requestResearchAudit('INFY'), op: 'research.audit', query: null, body: { subject: 'INFY', force: true } },
  { fn: 'researchCalibration', call: () => ops.researchCalibration(), op: 'research.calibration', query: { min_sample: '3' }, body: null },
  { fn: 'researchChecklist', call: () => ops.researchChecklist('TCS'), op: 'research.checklist', query: { subject: 'TCS' }, body: null },
  { fn: 'researchValuation', call: () => ops.researchValuation('INFY'), op: 'research.valuation', query: { subject: 'INFY' }, body: null },
  { fn: 'tripwireCheck', call: () => ops.tripwireCheck('INFY'), op: 'research.tripwireCheck', query: null, body: { subject: 'INFY', force: false } },
  { fn: 'researchInputs', call: (s) => ops.researchInputs({ subject: 'TCS', status: 'pending' }, s), op: 'research.inputs', query: { subject: 'TCS', status: 'pending' }, body: null, signal: true },
  { fn: 'submitResearchInput', call: () => ops.submitResearchInput({ input_id: 31, value: 38 }), op: 'research.inputSubmit', query: null, body: { input_id: 31, value: 38 } },
  { fn: 'recordMacroSheet', call: () => ops.recordMacroSheet({ set: { repo_rate: 6.25 } }), op: 'research.macroSheet', query: null, body: { set: { repo_rate: 6.25 } } },
  { fn: 'ingestStatements', call: () => ops.ingestStatements({ subject: 'INFY', csv: 'period,revenue\nFY25,1\n' }), op: 'fundamentals.statements', query: null, body: { subject: 'INFY', csv: 'period,revenue\nFY25,1\n' } },
  { fn: 'ipoList', call: () => ops.ipoList(), op: 'ipo.list', query: null, body: null },
  { fn: 'ipoCurrent', call: () => ops.ipoCurrent(), op: 'ipo.current', query: null, body: null },
  { fn: 'discoverIPO', call: () => ops.discoverIPO('acme'), op: 'ipo.discover', query: null, body: { query: 'acme' } },
  { fn: 'openIPO', call: () => ops.openIPO('acme', { id: 'ipo-acme' }), op: 'ipo.open', query: null, body: { query: 'acme', candidate: { id: 'ipo-acme' } } },
  { fn: 'ipoState', call: () => ops.ipoState('ipo-acme'), op: 'ipo.state', query: { offering_id: 'ipo-acme' }, body: null },
  { fn: 'restartIPO', call: () => ops.restartIPO('ipo-acme'), op: 'ipo.restart', query: null, body: { offering_id: 'ipo-acme' } },
  { fn: 'refreshIPO', call: () => ops.refreshIPO('ipo-acme'), op: 'ipo.refresh', query: null, body: { offering_id: 'ipo-acme' } },
  // The broker wrapper.
  { fn: 'brokers.search', call: (s) => brokers.search({ q: 'kite', includeRegistrations: true }, s), op: 'brokers.search', query: { q: 'kite', limit: 20, include_registrations: true }, body: null, signal: true },
  { fn: 'brokers.detail', call: () => brokers.detail('zerodha'), op: 'brokers.detail', query: { broker_id: 'zerodha' }, body: null },
  { fn: 'brokers.connections', call: () => brokers.connections(), op: 'brokers.connections', query: null, body: null },
  { fn: 'brokers.create', call: () => brokers.create({ brokerId: 'zerodha', label: 'Kite', connectionKind: 'api' }), op: 'brokers.create', query: null, body: { broker_id: 'zerodha', label: 'Kite', connection_kind: 'api' } },
  { fn: 'brokers.sync', call: (s) => brokers.sync({ connectionId: 'conn-zerodha-1', confirmEmpty: false }, s), op: 'brokers.sync', query: null, body: { connection_id: 'conn-zerodha-1', confirm_empty: false, resources: ['holdings'] }, signal: true },
  { fn: 'brokers.preview', call: () => brokers.preview({ connectionId: 'conn-manual-1', csv: 'made,up\n' }), op: 'brokers.importPreview', query: null, body: { connection_id: 'conn-manual-1', csv: 'made,up\n', resource: 'holdings' } },
  { fn: 'brokers.previewStatement', call: () => brokers.previewStatement({ connectionId: 'conn-manual-1', documentBase64: 'JVBERi0=', password: 'made-up' }), op: 'brokers.importPreview', query: null, body: { connection_id: 'conn-manual-1', document_base64: 'JVBERi0=', password: 'made-up', custody_account: '' } },
  { fn: 'brokers.marketData', call: () => brokers.marketData('conn-zerodha-1'), op: 'brokers.marketData', query: null, body: { connection_id: 'conn-zerodha-1', verify_history: true } },
  { fn: 'brokers.commit', call: () => brokers.commit({ connectionId: 'conn-manual-1', previewId: 'prev-7', confirmEmpty: false, confirmOverlap: true }), op: 'brokers.importCommit', query: null, body: { connection_id: 'conn-manual-1', preview_id: 'prev-7', confirm_empty: false, confirm_overlap: true } },
];

export const hostRows: HostRow[] = [
  { fn: 'brokers.authenticate', call: () => brokers.authenticate({ connectionId: 'conn-zerodha-1', useSaved: true, confirmLegacy: false, requestId: 5 }), command: 'broker_auth_begin', args: { connectionId: 'conn-zerodha-1', useSaved: true, confirmLegacy: false, browser: false, requestId: 5, credentialFile: false } },
  { fn: 'brokers.cancelAuthentication', call: () => brokers.cancelAuthentication(5), command: 'broker_auth_cancel', args: { requestId: 5 } },
  { fn: 'brokers.disconnect', call: () => brokers.disconnect('conn-zerodha-1'), command: 'broker_disconnect', args: { connectionId: 'conn-zerodha-1' } },
];
