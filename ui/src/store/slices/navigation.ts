// Which surface shows, where "back" returns, the workspace's side columns,
// the command palette and a navigation waiting for the next screen.
import { isWorkspaceTab, type Surface } from '../surfaces';
import { defineSlice, setter } from '../slice';
import type { AppFields, NavigationActions, NavigationFields } from '../state';

/** Shows a surface; a workspace tab also becomes where "back" returns, and "market" clears its badge. */
export function shown(_state: AppFields, surface: Surface): Partial<AppFields> {
  const patch: Partial<AppFields> = { selection: surface };
  if (isWorkspaceTab(surface)) patch.lastWorkspaceItem = surface;
  if (surface === 'market') patch.marketNew = false;
  return patch;
}

/** Shows chat with the patch applied and asks the composer to take focus. */
export function withChatShown(state: AppFields, patch: Partial<AppFields>): Partial<AppFields> {
  return { ...patch, ...shown(state, 'chat'), composerFocusToken: state.composerFocusToken + 1 };
}

export const navigationSlice = defineSlice<NavigationFields, NavigationActions>({
  initial: {
    selection: 'chat',
    lastWorkspaceItem: 'chat',
    hiddenSideColumns: [],
    composerFocusToken: 0,
    settingsPane: null,
    showPalette: false,
    pendingNavigation: null,
  },
  signedOut: () => ({ hiddenSideColumns: [], showPalette: false, pendingNavigation: null }),
  actions: (tools) => {
    const { put, get } = tools;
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
      toggleSideColumn: (tab) => {
        const hidden = get().hiddenSideColumns;
        put({ hiddenSideColumns: hidden.includes(tab) ? hidden.filter((t) => t !== tab) : [...hidden, tab] });
      },
      setSettingsPane: setter(tools, 'settingsPane'),
      setShowPalette: setter(tools, 'showPalette'),
      setPendingNavigation: setter(tools, 'pendingNavigation'),
      consumePendingNavigation: () => {
        const pending = get().pendingNavigation;
        put({ pendingNavigation: null });
        return pending;
      },
    };
  },
});
