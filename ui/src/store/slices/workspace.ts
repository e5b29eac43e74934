// The workspace's shared scratch: per-key values the tabs keep while the
// account is signed in (see workspace-slot.ts) and the symbol in focus.
import { defineSlice, setter } from '../slice';
import type { WorkspaceActions, WorkspaceFields } from '../state';

export const workspaceSlice = defineSlice<WorkspaceFields, WorkspaceActions>({
  initial: { workspace: {}, focusSymbol: null },
  signedOut: () => ({ workspace: {}, focusSymbol: null }),
  actions: (tools) => ({
    setWorkspace: (key, value) => tools.put({ workspace: { ...tools.get().workspace, [key]: value } }),
    setFocusSymbol: setter(tools, 'focusSymbol'),
  }),
});
