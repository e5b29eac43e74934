// The research core as the interface sees it: the connection, the core's
// own state, and a plugin re-arm failure to show.
import type { AppFields } from '../app-store';
import { defineSlice, setter } from '../slice';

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
