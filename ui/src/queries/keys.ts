// Query-cache keys shared between screens: the same key is the same cached answer.
export const ENGINE_STATE_KEY = ['state'] as const;
export const NEWS_WIRE_KEY = ['news', 'wire'] as const;
export const PORTFOLIO_KEY = ['portfolio'] as const;
export const CODEX_STATUS_KEY = ['codex', 'status'] as const;
