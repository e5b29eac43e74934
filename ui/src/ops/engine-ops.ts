// Wrappers of the engine, chat, news, gateway, profile, plugin, provider,
// planning and model sign-in operations.
import type { CoreAnswer } from '../core/client';
import { answer, ask, codeWords, OperationRefused, whenGiven } from './request';
import {
  ChatAnswer,
  ChatHistoryAnswer,
  ChatSessionsAnswer,
  CodexLoginAnswer,
  EngineState,
  GatewayStateAnswer,
  NewsGatherAnswer,
  NewsStateAnswer,
  OkAnswer,
  PlanningCatalogAnswer,
  PlanningComputeAnswer,
  PluginsListAnswer,
  ProfileAnswer,
  ProviderCapabilityAnswer,
  ReloadGatewayAnswer,
  RenameChatSessionAnswer,
  TelegramState,
} from './schemas/engine';

export type NewsMarket = 'india' | 'macro' | 'risk';

export const NEWS_REFRESH_FAILED = 'The news refresh failed. Saved stories are still available.';

/** "Not saved: <code in words>." for a refused Telegram change. */
export function telegramRefusal(code: string | null | undefined): string {
  return `Not saved: ${code ? codeWords(code) : 'the core refused the change'}.`;
}

/** The chat session ("default" when none), and the screen's own request id. */
export interface ChatOptions {
  sessionId?: string | undefined;
  requestId?: number | undefined;
  signal?: AbortSignal | undefined;
}

/** A page of history: at most `limit` messages (200), older than `beforeId` when given. */
export interface HistoryOptions {
  limit?: number | undefined;
  beforeId?: number | undefined;
  signal?: AbortSignal | undefined;
}

export interface GatherOptions {
  silent?: boolean | undefined;
  symbol?: string | undefined;
}

export const engineOps = {
  state: (signal?: AbortSignal) => answer('state.get', EngineState, { signal }),

  chat: (message: string, options: ChatOptions = {}) =>
    answer('chat.send', ChatAnswer, {
      body: { message, session_id: options.sessionId ?? 'default' },
      requestId: options.requestId,
      signal: options.signal,
    }),

  chatHistory: (sessionId: string, options: HistoryOptions = {}) =>
    answer('chat.history', ChatHistoryAnswer, {
      query: whenGiven({
        limit: String(options.limit ?? 200),
        session_id: sessionId,
        before_id: options.beforeId === undefined ? undefined : String(options.beforeId),
      }),
      signal: options.signal,
    }),

  clearChatHistory: (sessionId: string) =>
    answer('chat.historyClear', OkAnswer, { query: { session_id: sessionId } }),

  chatSessions: (signal?: AbortSignal) => answer('chat.sessions', ChatSessionsAnswer, { signal }),

  renameChatSession: (id: string, title: string) =>
    answer('chat.sessionRename', RenameChatSessionAnswer, { body: { id, title } }),

  deleteChatSession: (id: string) => answer('chat.sessionDelete', OkAnswer, { query: { id } }),

  newsState: (signal?: AbortSignal) => answer('news.state', NewsStateAnswer, { signal }),

  newsGather: async (market: NewsMarket, options: GatherOptions = {}) => {
    const gathered = await answer('news.gather', NewsGatherAnswer, {
      body: whenGiven({
        market,
        silent: options.silent ?? false,
        lookback_hours: 24,
        topics: [],
        max_items: 25,
        symbol: options.symbol,
      }),
    });
    if (!gathered.ok) throw new OperationRefused(NEWS_REFRESH_FAILED);
    return gathered;
  },

  setNewsFeed: (url: string, enabled: boolean) => answer('news.feedSet', OkAnswer, { body: { url, enabled } }),

  telegramState: (signal?: AbortSignal) => answer('news.telegramState', TelegramState, { signal }),

  setTelegram: async (settings: Readonly<Record<string, unknown>>) => {
    const state = await answer('news.telegramSet', TelegramState, { body: settings });
    if (!state.ok) throw new OperationRefused(telegramRefusal(state.error_code));
    return state;
  },

  gatewayState: () => answer('gateway.state', GatewayStateAnswer),

  reloadGateway: () => answer('gateway.reload', ReloadGatewayAnswer),

  profile: () => answer('profile.get', ProfileAnswer),

  saveProfile: (fields: Readonly<Record<string, unknown>>) => answer('profile.save', ProfileAnswer, { body: fields }),

  deleteProfile: () => answer('profile.delete', OkAnswer),

  pluginsList: (signal?: AbortSignal) => answer('plugins.list', PluginsListAnswer, { signal }),

  providerCapability: (force = false) =>
    answer('providers.capability', ProviderCapabilityAnswer, force ? { query: { force: '1' } } : {}),

  planningCatalog: () => answer('planning.catalog', PlanningCatalogAnswer),

  // The operation name first, then the caller's parameters as given.
  planningCompute: (op: string, params: Readonly<Record<string, unknown>> = {}): Promise<CoreAnswer<PlanningComputeAnswer>> =>
    ask('planning.compute', PlanningComputeAnswer, { body: { op, ...params } }),

  codexLogin: () => answer('llm.codexLogin', CodexLoginAnswer),
};
