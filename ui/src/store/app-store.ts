// The interface's one observable store, joined from feature slices (see
// slice.ts and slices/): each slice owns its fields, its actions and what
// it clears at sign-out. Screens read it through selectors and change it
// only through its actions. The persisted record (persistence.ts) is one
// document across slices, written after every action.
import { useStore } from 'zustand';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { loadPersisted, persistedRecord, UI_STORAGE_KEY, type PersistedFields } from './persistence';
import type { Slice, SliceTools } from './slice';
import { chatSlice, type ChatActions, type ChatFields } from './slices/chat';
import { chatViewSlice, type ChatViewActions, type ChatViewFields } from './slices/chat-view';
import { coreConnectionSlice, type CoreConnectionActions, type CoreConnectionFields } from './slices/core-connection';
import { marketSlice, type MarketActions, type MarketFields } from './slices/market';
import { navigationSlice, type NavigationActions, type NavigationFields } from './slices/navigation';
import { newsSlice, type NewsActions, type NewsFields } from './slices/news';
import { preferencesSlice, type PreferencesActions, type PreferencesFields } from './slices/preferences';
import { researchSlice, type ResearchActions, type ResearchFields } from './slices/research';
import { sessionSlice, type SessionActions, type SessionFields } from './slices/session';
import { workspaceSlice, type WorkspaceActions, type WorkspaceFields } from './slices/workspace';
import { pageStorage, readItem, writeItem, type KeyValueStorage } from './storage';
import { clampZoom } from './zoom';

export type { Conn, CoreState } from './slices/core-connection';
export type { Provider, Session } from './slices/session';
export type { ActiveRun } from './slices/research';
export type { MarketRun, MarketOutcome } from './slices/market';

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
interface StoreActions {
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
export type AppStore = StoreApi<AppState>;

const SLICES: readonly Slice<object, object>[] = [
  navigationSlice,
  sessionSlice,
  coreConnectionSlice,
  workspaceSlice,
  chatSlice,
  chatViewSlice,
  researchSlice,
  marketSlice,
  newsSlice,
  preferencesSlice,
];

export const INITIAL_FIELDS: Readonly<AppFields> = {
  ...navigationSlice.initial,
  ...sessionSlice.initial,
  ...coreConnectionSlice.initial,
  ...workspaceSlice.initial,
  ...chatSlice.initial,
  ...chatViewSlice.initial,
  ...researchSlice.initial,
  ...marketSlice.initial,
  ...newsSlice.initial,
  ...preferencesSlice.initial,
};

function signedOutFields(state: AppFields): Partial<AppFields> {
  const patch: Partial<AppFields> = {};
  for (const slice of SLICES) Object.assign(patch, slice.signedOut?.(state));
  return patch;
}

function actions(tools: SliceTools): AppActions {
  const joined = {} as Record<string, unknown>;
  for (const slice of SLICES) Object.assign(joined, slice.actions(tools));
  const own: StoreActions = {
    signOut: () => tools.put(signedOutFields(tools.get())),
    mergeImported: (values) => tools.put(values),
  };
  return { ...(joined as unknown as AppActions), ...own };
}

export interface AppStoreOptions {
  storage?: KeyValueStorage | null;
  /** The tray page reads the record but never writes it, so it cannot overwrite the main window's. */
  persist?: boolean;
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
    ...actions({ put: (patch) => set(patch), get }),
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
