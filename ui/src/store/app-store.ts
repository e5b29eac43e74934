// The interface's one observable store, joined from feature slices (see
// slice.ts, state.ts and slices/): each slice owns its fields, its actions and what
// it clears at sign-out. Screens read it through selectors and change it
// only through its actions. The persisted record (persistence.ts) is one
// document across slices, written after every action.
import { useStore } from 'zustand';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { loadPersisted, persistedRecord, UI_STORAGE_KEY } from './persistence';
import type { Slice, SliceTools } from './slice';
import { chatSlice } from './slices/chat';
import { chatViewSlice } from './slices/chat-view';
import { coreConnectionSlice } from './slices/core-connection';
import { marketSlice } from './slices/market';
import { navigationSlice } from './slices/navigation';
import { newsSlice } from './slices/news';
import { preferencesSlice } from './slices/preferences';
import { researchSlice } from './slices/research';
import { sessionSlice } from './slices/session';
import { workspaceSlice } from './slices/workspace';
import type { AppActions, AppFields, AppState, StoreActions } from './state';
import { pageStorage, readItem, writeItem, type KeyValueStorage } from './storage';
import { clampZoom } from './zoom';

export type { AppActions, AppFields, AppState } from './state';
export type { ActiveRun, Conn, CoreState, MarketOutcome, MarketRun, Provider, Session } from './state';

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
