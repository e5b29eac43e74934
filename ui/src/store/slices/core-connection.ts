// The research core as the interface sees it: the connection, the core's
// own state, and a plugin re-arm failure to show.
import { defineSlice, setter } from '../slice';
import type { AppFields, CoreConnectionActions, CoreConnectionFields } from '../state';

export const coreConnectionSlice = defineSlice<CoreConnectionFields, CoreConnectionActions>({
  initial: { conn: 'disconnected', coreState: 'stopped', pluginRearmError: null },
  signedOut: () => ({ conn: 'disconnected', coreState: 'stopped', pluginRearmError: null }),
  actions: (tools) => ({
    setConn: (conn, coreState) => {
      const patch: Partial<AppFields> = {
        conn,
        coreState: coreState ?? (conn === 'connected' ? 'ready' : undefined),
      };
      // A connection made ends the launch failure it answered.
      if (conn === 'connected') patch.launchError = null;
      tools.put(patch);
    },
    setPluginRearmError: setter(tools, 'pluginRearmError'),
  }),
});
