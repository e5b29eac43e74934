// The interface's one observable store: phase, surface, session, core
// connection, the research-run slot, chat drafts, zoom and preferences.
// Screens read it through selectors and change it only through its actions.
import { useStore } from 'zustand';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { loadPersisted, persistedRecord, UI_STORAGE_KEY, type PersistedFields } from './persistence';
import { pageStorage, readItem, writeItem, type KeyValueStorage } from './storage';
import { isWorkspaceTab } from './surfaces';
import type { NewsMarket, Phase, SettingsPane, Surface, WorkspaceTab } from './surfaces';
import { clampZoom, stepZoom } from './zoom';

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
export type Provider = 'google' | 'apple' | 'email';

export interface Session {
  email: string;
  provider: Provider;
  exp: number;
}
export interface ActiveRun {
  id: number;
  kind: 'stock' | 'ipo';
  subject: string;
  turns: number;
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

export interface AppFields extends PersistedFields {
  phase: Phase;
  lastWorkspaceItem: WorkspaceTab;
  hiddenSideColumns: WorkspaceTab[];
  composerFocusToken: number;
  focusSymbol: string | null;
  workspace: Record<string, unknown>;
  sessionGeneration: number;
  signingOut: boolean;
  conn: Conn;
  coreState: CoreState | undefined;
  launchError: string | null;
  lastError: string | null;
  showPalette: boolean;
  chatThinking: boolean;
  runWaiting: boolean;
  voiceOpen: boolean;
  marketRun: MarketRun | null;
  marketOutcome: MarketOutcome | null;
  marketNew: boolean;
  activeRun: ActiveRun | null;
  runTicket: number;
  researchOpenSubject: string | null;
  ipoOpenOfferingID: string | null;
  researchMode: 'stocks' | 'ipos';
  chatDraft: string;
  chatEpoch: number;
  chatDrafts: Record<string, string>;
  showChatSwitcher: boolean;
  newsUpdateTick: number;
  pendingNavigation: unknown;
  appleAvailable: boolean;
  session: Session | null;
  pluginRearmError: string | null;
}

export const INITIAL_FIELDS: Readonly<AppFields> = {
  phase: 'launching',
  selection: 'chat',
  lastWorkspaceItem: 'chat',
  hiddenSideColumns: [],
  composerFocusToken: 0,
  focusSymbol: null,
  workspace: {},
  sessionGeneration: 0,
  signingOut: false,
  conn: 'disconnected',
  coreState: 'stopped',
  launchError: null,
  lastError: null,
  showPalette: false,
  chatThinking: false,
  runWaiting: false,
  voiceOpen: false,
  marketRun: null,
  marketOutcome: null,
  marketNew: false,
  zoom: 1,
  activeRun: null,
  runTicket: 0,
  researchOpenSubject: null,
  ipoOpenOfferingID: null,
  researchMode: 'stocks',
  settingsPane: null,
  chatDraft: '',
  chatSessionId: null,
  chatEpoch: 0,
  chatDrafts: {},
  showChatSwitcher: false,
  newsMarket: 'india',
  newsUpdateTick: 0,
  pendingNavigation: null,
  appleAvailable: false,
  session: null,
  setupCompletedVersion: null,
  rememberedModels: {},
  pluginRearmError: null,
  displayNameOverride: null,
  micDeviceId: null,
  micImportNotice: false,
  micImportLabel: null,
  newsThumbnails: true,
  swiftImported: false,
  swiftImportVersion: 0,
};

export interface AppActions {
  select(surface: Surface): void;
  show(surface: Surface): void;
  returnToWorkspace(): void;
  focusComposer(): void;
  openResearchInRail(subject: string): void;
  askAbout(subject: string): void;
  toggleSideColumn(tab: WorkspaceTab): void;
  setPhase(phase: Phase): void;
  setFocusSymbol(symbol: string | null): void;
  setWorkspace(key: string, value: unknown): void;
  setSigningOut(value: boolean): void;
  setLaunchError(text: string | null): void;
  setError(text: string | null): void;
  setShowPalette(value: boolean): void;
  setChatThinking(value: boolean): void;
  setRunWaiting(value: boolean): void;
  setVoiceOpen(value: boolean): void;
  setMarketRun(run: MarketRun | null): void;
  setMarketOutcome(outcome: MarketOutcome | null): void;
  setMarketNew(value: boolean): void;
  openResearchSubject(subject: string | null): void;
  openIPO(offeringId: string | null): void;
  setResearchMode(mode: 'stocks' | 'ipos'): void;
  setSettingsPane(pane: SettingsPane | null): void;
  setChatDraft(text: string): void;
  setShowChatSwitcher(value: boolean): void;
  selectNewsMarket(market: NewsMarket): void;
  setPendingNavigation(value: unknown): void;
  consumePendingNavigation(): unknown;
  requestNewsUpdate(): void;
  setAppleAvailable(value: boolean): void;
  setSetupCompletedVersion(version: string | null): void;
  setPluginRearmError(text: string | null): void;
  setNewsThumbnails(value: boolean): void;
  setConn(conn: Conn, coreState?: CoreState): void;
  zoomIn(): void;
  zoomOut(): void;
  resetZoom(): void;
  claimRun(kind: 'stock' | 'ipo', subject: string): number | undefined;
  noteRunTurn(id: number, turns: number): void;
  releaseRun(id: number): void;
  retireRun(): void;
  newChat(): void;
  openChatSession(id: string): void;
  adoptChatSession(id: string): void;
  forgetChatDraft(id: string): void;
  signIn(email: string, provider: Provider, exp: number): void;
  signOut(): void;
  setDisplayName(text: string): void;
  setMicDeviceId(id: string | null): void;
  rememberModel(provider: string, model: string): void;
  /** Merges imported values (the earlier edition's preferences); used by the one-time import only. */
  mergeImported(values: Partial<AppFields>): void;
}

export type AppState = AppFields & AppActions;
export type AppStore = StoreApi<AppState>;

export interface AppStoreOptions {
  storage?: KeyValueStorage | null;
  /** The tray page reads the record but never writes it, so it cannot overwrite the main window's. */
  persist?: boolean;
}

type Set = StoreApi<AppState>['setState'];
type Get = StoreApi<AppState>['getState'];

/** Shows a surface; a workspace tab also becomes where "back" returns, and "market" clears its badge. */
function shown(_state: AppFields, surface: Surface): Partial<AppFields> {
  const patch: Partial<AppFields> = { selection: surface };
  if (isWorkspaceTab(surface)) patch.lastWorkspaceItem = surface;
  if (surface === 'market') patch.marketNew = false;
  return patch;
}

function withChatShown(state: AppFields, patch: Partial<AppFields>): Partial<AppFields> {
  return { ...patch, ...shown(state, 'chat'), composerFocusToken: state.composerFocusToken + 1 };
}

function draftsWithCurrentSaved(state: AppFields): Record<string, string> {
  return { ...state.chatDrafts, [state.chatSessionId ?? '']: state.chatDraft };
}

function signedOutFields(state: AppFields): Partial<AppFields> {
  return {
    session: null,
    phase: 'sign-in',
    conn: 'disconnected',
    coreState: 'stopped',
    sessionGeneration: state.sessionGeneration + 1,
    chatEpoch: state.chatEpoch + 1,
    runTicket: state.runTicket + 1,
    workspace: {},
    chatDraft: '',
    focusSymbol: null,
    chatSessionId: null,
    chatDrafts: {},
    showChatSwitcher: false,
    researchOpenSubject: null,
    ipoOpenOfferingID: null,
    pendingNavigation: null,
    showPalette: false,
    activeRun: null,
    chatThinking: false,
    runWaiting: false,
    voiceOpen: false,
    hiddenSideColumns: [],
    marketRun: null,
    marketOutcome: null,
    marketNew: false,
    lastError: null,
    launchError: null,
    displayNameOverride: null,
    pluginRearmError: null,
  };
}

function actions(set: Set, get: Get): AppActions {
  const put = (patch: Partial<AppFields>) => set(patch);
  const setter =
    <K extends keyof AppFields>(key: K) =>
    (value: AppFields[K]) =>
      put({ [key]: value } as Partial<AppFields>);

  return {
    select: (surface) => {
      if (get().selection === surface) return;
      put(shown(get(), surface));
    },
    show: (surface) => {
      const state = get();
      put(surface === 'chat' ? withChatShown(state, {}) : shown(state, surface));
    },
    returnToWorkspace: () => {
      const state = get();
      if (isWorkspaceTab(state.selection)) return;
      put(shown(state, state.lastWorkspaceItem));
    },
    focusComposer: () => put(withChatShown(get(), {})),
    openResearchInRail: (subject) =>
      put({ ...shown(get(), 'research'), researchMode: 'stocks', researchOpenSubject: subject }),
    askAbout: (subject) => {
      const trimmed = subject.trim();
      if (trimmed === '') return;
      put(withChatShown(get(), { chatDraft: `Research ${trimmed} against my current holdings.` }));
    },
    toggleSideColumn: (tab) => {
      const hidden = get().hiddenSideColumns;
      put({ hiddenSideColumns: hidden.includes(tab) ? hidden.filter((t) => t !== tab) : [...hidden, tab] });
    },
    setPhase: setter('phase'),
    setFocusSymbol: setter('focusSymbol'),
    setWorkspace: (key, value) => put({ workspace: { ...get().workspace, [key]: value } }),
    setSigningOut: setter('signingOut'),
    setLaunchError: setter('launchError'),
    setError: setter('lastError'),
    setShowPalette: setter('showPalette'),
    setChatThinking: setter('chatThinking'),
    setRunWaiting: setter('runWaiting'),
    setVoiceOpen: setter('voiceOpen'),
    setMarketRun: setter('marketRun'),
    setMarketOutcome: setter('marketOutcome'),
    setMarketNew: (value) => {
      if (value && get().selection === 'market') return;
      put({ marketNew: value });
    },
    openResearchSubject: setter('researchOpenSubject'),
    openIPO: setter('ipoOpenOfferingID'),
    setResearchMode: setter('researchMode'),
    setSettingsPane: setter('settingsPane'),
    setChatDraft: setter('chatDraft'),
    setShowChatSwitcher: setter('showChatSwitcher'),
    selectNewsMarket: setter('newsMarket'),
    setPendingNavigation: setter('pendingNavigation'),
    consumePendingNavigation: () => {
      const pending = get().pendingNavigation;
      put({ pendingNavigation: null });
      return pending;
    },
    requestNewsUpdate: () => put({ newsUpdateTick: get().newsUpdateTick + 1 }),
    setAppleAvailable: setter('appleAvailable'),
    setSetupCompletedVersion: setter('setupCompletedVersion'),
    setPluginRearmError: setter('pluginRearmError'),
    setNewsThumbnails: setter('newsThumbnails'),
    setConn: (conn, coreState) => {
      const patch: Partial<AppFields> = {
        conn,
        coreState: coreState ?? (conn === 'connected' ? 'ready' : undefined),
      };
      if (conn === 'connected') patch.launchError = null;
      put(patch);
    },
    zoomIn: () => put({ zoom: stepZoom(get().zoom, 1) }),
    zoomOut: () => put({ zoom: stepZoom(get().zoom, -1) }),
    resetZoom: () => put({ zoom: 1 }),
    claimRun: (kind, subject) => {
      const state = get();
      if (state.activeRun) return undefined;
      const ticket = state.runTicket + 1;
      put({ runTicket: ticket, activeRun: { id: ticket, kind, subject, turns: 0 } });
      return ticket;
    },
    noteRunTurn: (id, turns) => {
      const run = get().activeRun;
      if (run?.id === id) put({ activeRun: { ...run, turns } });
    },
    releaseRun: (id) => {
      if (get().activeRun?.id === id) put({ activeRun: null });
    },
    retireRun: () => put({ activeRun: null, runTicket: get().runTicket + 1 }),
    newChat: () => {
      const state = get();
      const chatDrafts = draftsWithCurrentSaved(state);
      put({
        ...shown(state, 'chat'),
        chatDrafts,
        chatSessionId: null,
        chatDraft: chatDrafts[''] ?? '',
        chatEpoch: state.chatEpoch + 1,
      });
    },
    openChatSession: (id) => {
      const state = get();
      if (id === '' || id === state.chatSessionId) {
        put(shown(state, 'chat'));
        return;
      }
      const chatDrafts = draftsWithCurrentSaved(state);
      put({
        ...shown(state, 'chat'),
        chatDrafts,
        chatSessionId: id,
        chatDraft: chatDrafts[id] ?? '',
        chatEpoch: state.chatEpoch + 1,
      });
    },
    adoptChatSession: (id) => {
      const rest = { ...get().chatDrafts };
      delete rest[''];
      put({ chatSessionId: id, chatDrafts: rest });
    },
    forgetChatDraft: (id) => {
      const rest = { ...get().chatDrafts };
      delete rest[id];
      put({ chatDrafts: rest });
    },
    signIn: (email, provider, exp) => put({ session: { email, provider, exp } }),
    signOut: () => put(signedOutFields(get())),
    setDisplayName: (text) => {
      const trimmed = text.trim();
      put({ displayNameOverride: trimmed === '' ? null : trimmed });
    },
    setMicDeviceId: (id) => put({ micDeviceId: id, micImportNotice: false, micImportLabel: null }),
    rememberModel: (provider, model) => {
      if (model === '') return;
      const models = get().rememberedModels;
      const listed = models[provider] ?? [];
      if (listed.includes(model)) return;
      put({ rememberedModels: { ...models, [provider]: [...listed, model] } });
    },
    mergeImported: (values) => put(values),
  };
}

/** Builds a store from the stored record; writes the persisted fields after every action. */
export function createAppStore(options: AppStoreOptions = {}): AppStore {
  const storage = options.storage === undefined ? pageStorage() : options.storage;
  const persist = options.persist ?? true;
  const loaded = loadPersisted(readItem(storage, UI_STORAGE_KEY));
  const store = createStore<AppState>()((set, get) => ({
    ...INITIAL_FIELDS,
    ...loaded,
    zoom: clampZoom(loaded.zoom),
    ...actions(set, get),
  }));
  if (persist) {
    const state = store.getState();
    const wrapped: Partial<AppActions> = {};
    for (const [name, action] of Object.entries(state)) {
      if (typeof action !== 'function') continue;
      (wrapped as Record<string, unknown>)[name] = (...args: unknown[]) => {
        const result = (action as (...a: unknown[]) => unknown)(...args);
        writeItem(storage, UI_STORAGE_KEY, persistedRecord(store.getState()));
        return result;
      };
    }
    store.setState(wrapped as Partial<AppState>, false);
  }
  return store;
}

const isTrayPage = typeof window !== 'undefined' && window.location?.hash === '#tray';

/** The page's store. */
export const appStore: AppStore = createAppStore({ persist: !isTrayPage });

export function useAppStore<T>(selector: (state: AppState) => T): T {
  return useStore(appStore, selector);
}
