// Query-cache keys shared between screens: the same key is the same cached answer.
export const ENGINE_STATE_KEY = ['state'] as const;
export const NEWS_WIRE_KEY = ['news', 'wire'] as const;
export const NEWS_STATE_KEY = ['news', 'state'] as const;
export const PORTFOLIO_KEY = ['portfolio'] as const;
export const CODEX_STATUS_KEY = ['codex', 'status'] as const;
export const BOOTSTRAP_KEY = ['bootstrap'] as const;
export const AUTH_STATE_KEY = ['auth', 'state'] as const;
export const PLUGINS_LIST_KEY = ['plugins', 'list'] as const;
export const BROKER_CREDENTIALS_KEY = ['broker', 'credentials'] as const;
export const SECRET_STATUS_KEY = ['secret', 'status'] as const;
export const LLM_PROVIDER_KEYS_KEY = ['llm', 'providerKeys'] as const;
export const PROVIDER_CAPABILITY_KEY = ['providers', 'capability'] as const;
export const PROFILE_KEY = ['profile'] as const;
export const CHAT_SESSIONS_KEY = ['chat', 'sessions'] as const;
export const CHAT_HISTORY_KEY = ['chat', 'history'] as const;
export const chatHistoryKey = (sessionId: string) => [...CHAT_HISTORY_KEY, sessionId] as const;
export const PORTFOLIO_OVERVIEW_KEY = [...PORTFOLIO_KEY, 'overview'] as const;
export const RESEARCH_LIST_KEY = ['research', 'list'] as const;
