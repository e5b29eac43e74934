export const WORKSPACE_TABS = ['research', 'chat', 'portfolio', 'market'] as const;
export const SURFACES = [...WORKSPACE_TABS, 'news', 'settings'] as const;
export const SETTINGS_PANES = ['account', 'models', 'connections', 'plugins', 'preferences', 'support'] as const;
export const NEWS_MARKETS = ['india', 'macro', 'risk'] as const;
export const PHASES = ['launching', 'sign-in', 'setup', 'onboarding', 'shell', 'unpacked'] as const;

export type WorkspaceTab = (typeof WORKSPACE_TABS)[number];
export type Surface = (typeof SURFACES)[number];
export type SettingsPane = (typeof SETTINGS_PANES)[number];
export type NewsMarket = (typeof NEWS_MARKETS)[number];
export type Phase = (typeof PHASES)[number];

const isOneOf =
  <T extends string>(values: readonly T[]) =>
  (value: unknown): value is T =>
    typeof value === 'string' && (values as readonly string[]).includes(value);

export const isWorkspaceTab = isOneOf(WORKSPACE_TABS);
export const isSurface = isOneOf(SURFACES);
export const isSettingsPane = isOneOf(SETTINGS_PANES);
export const isNewsMarket = isOneOf(NEWS_MARKETS);
