// The status badge beside each pane in the settings sidebar.
import type { Conn, CoreState } from '../store/app-store';
import type { SettingsPane } from '../store/surfaces';

export type BadgeTone = 'ok' | 'warn' | 'bad' | 'faint';

export interface PaneBadge {
  value: string;
  tone: BadgeTone;
  attention: boolean;
}

export type AccountState = 'signedIn' | 'signedOut' | 'pending';

/** A pending sign-out the host reports wins; then the session; then our own sign-out in flight. */
export function accountState(signoutPending: boolean, hasSession: boolean, signingOut: boolean): AccountState {
  if (signoutPending) return 'pending';
  if (hasSession) return 'signedIn';
  if (signingOut) return 'pending';
  return 'signedOut';
}

/** What the plugin list says about one plugin, as far as the badges need it. */
export interface PluginFacts {
  installed: boolean;
  enabled: boolean;
  probes: Readonly<Record<string, { status: string }>>;
}

const TROUBLED_PROBES = new Set(['key_rejected', 'error', 'not_entitled']);

/** An installed, enabled plugin whose probe was refused or failed needs the user. */
export function pluginNeedsAttention(plugin: PluginFacts): boolean {
  return plugin.installed && plugin.enabled && Object.values(plugin.probes).some((probe) => TROUBLED_PROBES.has(probe.status));
}

export interface BadgeInputs {
  account: AccountState;
  /** The `llm` of the engine state, when the core answered. */
  llm: { model: string; key_set: boolean } | undefined;
  /** The plugin list, once it answered. */
  plugins: readonly PluginFacts[] | undefined;
  conn: Conn;
  coreState: CoreState | undefined;
}

function accountBadge(state: AccountState): PaneBadge | null {
  if (state === 'pending') return { value: 'Sign-out pending', tone: 'bad', attention: true };
  if (state === 'signedOut') return { value: 'Signed out', tone: 'warn', attention: true };
  return null;
}

function modelsBadge(llm: BadgeInputs['llm']): PaneBadge {
  if (llm && llm.key_set && llm.model !== '') return { value: llm.model, tone: 'ok', attention: false };
  return { value: 'No model', tone: 'bad', attention: true };
}

function pluginsBadge(plugins: BadgeInputs['plugins']): PaneBadge | null {
  if (!plugins) return null;
  const installed = plugins.filter((plugin) => plugin.installed);
  if (installed.length === 0) return { value: 'None', tone: 'faint', attention: false };
  const attention = installed.some(pluginNeedsAttention);
  return { value: `${installed.length} installed`, tone: attention ? 'warn' : 'ok', attention };
}

function supportBadge(conn: Conn, coreState: CoreState | undefined): PaneBadge {
  if (conn === 'connected') return { value: 'Core running', tone: 'ok', attention: false };
  if (coreState === 'restart-exhausted') return { value: 'Restart needed', tone: 'bad', attention: true };
  if (conn === 'connecting') return { value: 'Starting…', tone: 'warn', attention: true };
  return { value: 'Core offline', tone: 'bad', attention: true };
}

export function paneBadges(inputs: BadgeInputs): Readonly<Record<SettingsPane, PaneBadge | null>> {
  return {
    account: accountBadge(inputs.account),
    models: modelsBadge(inputs.llm),
    connections: null,
    plugins: pluginsBadge(inputs.plugins),
    preferences: null,
    support: supportBadge(inputs.conn, inputs.coreState),
  };
}
