// The store's shape: every slice's fields and actions, and the state they
// join into. It imports no slice, so the slices (slices/) and the store
// (app-store.ts) both take their types from here and no circle forms.
import type { PersistedFields } from './persistence';
import type { NewsMarket, Phase, SettingsPane, Surface, WorkspaceTab } from './surfaces';

export interface NavigationFields {
  selection: Surface;
  lastWorkspaceItem: WorkspaceTab;
  hiddenSideColumns: WorkspaceTab[];
  composerFocusToken: number;
  settingsPane: SettingsPane | null;
  showPalette: boolean;
  pendingNavigation: unknown;
}

export interface NavigationActions {
  select(surface: Surface): void;
  show(surface: Surface): void;
  returnToWorkspace(): void;
  focusComposer(): void;
  toggleSideColumn(tab: WorkspaceTab): void;
  setSettingsPane(pane: SettingsPane | null): void;
  setShowPalette(value: boolean): void;
  setPendingNavigation(value: unknown): void;
  consumePendingNavigation(): unknown;
}

export type Provider = 'google' | 'apple' | 'email';

export interface Session {
  email: string;
  provider: Provider;
  exp: number;
}

export interface SessionFields {
  phase: Phase;
  session: Session | null;
  sessionGeneration: number;
  signingOut: boolean;
  appleAvailable: boolean;
  displayNameOverride: string | null;
  setupCompletedVersion: string | null;
  launchError: string | null;
  lastError: string | null;
}

export interface SessionActions {
  setPhase(phase: Phase): void;
  signIn(email: string, provider: Provider, exp: number): void;
  setSigningOut(value: boolean): void;
  setAppleAvailable(value: boolean): void;
  setDisplayName(text: string): void;
  setSetupCompletedVersion(version: string | null): void;
  setLaunchError(text: string | null): void;
  setError(text: string | null): void;
}

export type Conn = 'disconnected' | 'connecting' | 'connected';

export type CoreState =
  | 'stopped'
  | 'starting'
  | 'hydrating'
  | 'ready'
  | 'degraded'
  | 'failed'
  | 'crashed'
  | 'restart-exhausted';

export interface CoreConnectionFields {
  conn: Conn;
  coreState: CoreState | undefined;
  pluginRearmError: string | null;
}

export interface CoreConnectionActions {
  setConn(conn: Conn, coreState?: CoreState): void;
  setPluginRearmError(text: string | null): void;
}

export interface WorkspaceFields {
  workspace: Record<string, unknown>;
  focusSymbol: string | null;
}

export interface WorkspaceActions {
  setWorkspace(key: string, value: unknown): void;
  setFocusSymbol(symbol: string | null): void;
}

export interface ChatFields {
  chatDraft: string;
  chatSessionId: string | null;
  chatEpoch: number;
  chatDrafts: Record<string, string>;
  showChatSwitcher: boolean;
  chatThinking: boolean;
  voiceOpen: boolean;
}

export interface ChatActions {
  setChatDraft(text: string): void;
  setShowChatSwitcher(value: boolean): void;
  setChatThinking(value: boolean): void;
  setVoiceOpen(value: boolean): void;
  askAbout(subject: string): void;
  newChat(): void;
  openChatSession(id: string): void;
  adoptChatSession(id: string): void;
  forgetChatDraft(id: string): void;
}

// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface ChatViewFields {}

export interface ChatViewActions {
  /** Closes the open conversation into a new chat holding `draft`, forgetting the old one's draft. */
  resetChat(draft: string): void;
}

/** The research tab's type: stock dossiers, IPOs, or the system audit. */
export type ResearchMode = 'stocks' | 'ipos' | 'system';

export interface ActiveRun {
  id: number;
  kind: 'stock' | 'ipo';
  subject: string;
  /** What the status line shows in place of the subject (an offering's name). */
  label?: string;
  turns: number;
}

export interface ResearchFields {
  activeRun: ActiveRun | null;
  runTicket: number;
  runWaiting: boolean;
  researchOpenSubject: string | null;
  ipoOpenOfferingID: string | null;
  researchMode: ResearchMode;
}

export interface ResearchActions {
  claimRun(kind: 'stock' | 'ipo', subject: string, label?: string): number | undefined;
  noteRunTurn(id: number, turns: number): void;
  releaseRun(id: number): void;
  retireRun(): void;
  setRunWaiting(value: boolean): void;
  openResearchSubject(subject: string | null): void;
  openIPO(offeringId: string | null): void;
  setResearchMode(mode: ResearchMode): void;
  openResearchInRail(subject: string): void;
}

export interface MarketRun {
  id: string;
  trigger: string;
}

export interface MarketOutcome {
  id: string;
  status: string;
  detail: string | null;
}

export interface MarketFields {
  marketRun: MarketRun | null;
  marketOutcome: MarketOutcome | null;
  marketNew: boolean;
}

export interface MarketActions {
  setMarketRun(run: MarketRun | null): void;
  setMarketOutcome(outcome: MarketOutcome | null): void;
  setMarketNew(value: boolean): void;
}

export interface NewsFields {
  newsMarket: NewsMarket;
  newsThumbnails: boolean;
  newsUpdateTick: number;
}

export interface NewsActions {
  selectNewsMarket(market: NewsMarket): void;
  setNewsThumbnails(value: boolean): void;
  requestNewsUpdate(): void;
}

export interface PreferencesFields {
  zoom: number;
  micDeviceId: string | null;
  micImportNotice: boolean;
  micImportLabel: string | null;
  rememberedModels: Record<string, string[]>;
  swiftImported: boolean;
  swiftImportVersion: number;
}

export interface PreferencesActions {
  zoomIn(): void;
  zoomOut(): void;
  resetZoom(): void;
  setMicDeviceId(id: string | null): void;
  rememberModel(provider: string, model: string): void;
}
export interface AppFields
  extends PersistedFields,
    NavigationFields,
    SessionFields,
    CoreConnectionFields,
    WorkspaceFields,
    ChatFields,
    ChatViewFields,
    ResearchFields,
    MarketFields,
    NewsFields,
    PreferencesFields {}

/** Actions that span every slice. */
export interface StoreActions {
  /** Clears every slice's signed-out fields at once. */
  signOut(): void;
  /** Merges imported values (the earlier edition's preferences); used by the one-time import only. */
  mergeImported(values: Partial<AppFields>): void;
}

export interface AppActions
  extends StoreActions,
    NavigationActions,
    SessionActions,
    CoreConnectionActions,
    WorkspaceActions,
    ChatActions,
    ChatViewActions,
    ResearchActions,
    MarketActions,
    NewsActions,
    PreferencesActions {}

export type AppState = AppFields & AppActions;
