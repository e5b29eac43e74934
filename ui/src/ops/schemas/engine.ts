// Answer shapes of the engine, chat, news, gateway, profile, plugin, provider,
// planning and model sign-in operations. The screens read these members; the
// wrappers in ../engine-ops.ts decode every answer with them.
import { z } from 'zod';
import {
  closedRecord,
  dflt,
  map,
  mayBeMissing,
  mayBeNull,
  openRecord,
  optional,
  positiveInteger,
  integer,
} from '../../core/decode';
import { recordAtDefaults, count, flag, listOr, nonEmptyTexts, orNull, text } from './common';

/** A provider that failed: a record, or a bare provider name. */
export const ProviderFailure = z.union([
  openRecord({ provider: z.string(), error: optional(z.string()) }),
  z.string().transform((provider) => ({ provider, error: null })),
]);
export type ProviderFailure = z.infer<typeof ProviderFailure>;

export const GatherSummary = openRecord({
  as_of: count(),
  freshness: dflt(z.string(), 'stale'),
  coverage: optional(z.number()),
  symbol: optional(z.string()),
  market: optional(z.string()),
  providers_used: optional(z.array(z.string())),
  providers_used_detail: optional(z.array(z.unknown())),
  providers_failed: optional(z.array(ProviderFailure)),
  items_count: optional(z.number()),
});
export type GatherSummary = z.infer<typeof GatherSummary>;

export const ProviderQuota = openRecord({
  provider: z.string(),
  key_required: optional(z.boolean()),
  key_set: optional(z.boolean()),
  enabled: optional(z.boolean()),
  quota_cap: optional(z.number()),
  quota_used: optional(z.number()),
  quota_remaining: optional(z.number()),
});
export type ProviderQuota = z.infer<typeof ProviderQuota>;

export const NewsFeed = openRecord({
  name: z.string(),
  url: z.string(),
  category: text(),
  region: text(),
  trust_tier: optional(z.number()),
  enabled_default: optional(z.boolean()),
  enabled: optional(z.boolean()),
  health: optional(z.string()),
  last_status: optional(z.string()),
  last_ok_at: optional(z.number()),
  last_error: optional(z.string()),
});
export type NewsFeed = z.infer<typeof NewsFeed>;

export const NewsItem = openRecord({
  title: text(),
  url: z.string(),
  source: optional(z.string()),
  provider: optional(z.string()),
  published_at: optional(z.number()),
  freshness: optional(z.string()),
  tickers: optional(z.array(z.string())),
  summary: optional(z.string()),
  image_url: orNull(z.string()),
  matched_keywords: orNull(z.array(z.string())),
  trust_tier: orNull(z.number()),
  source_count: orNull(z.number()),
});
export type NewsItem = z.infer<typeof NewsItem>;

export const TermCount = openRecord({ term: z.string(), count: count() });
export type TermCount = z.infer<typeof TermCount>;

export const RateCounter = openRecord({
  open: optional(z.number()),
  count: optional(z.number()),
  per_sec: optional(z.number()),
  cap: optional(z.number()),
});
export type RateCounter = z.infer<typeof RateCounter>;

export const LlmStatus = closedRecord({ provider: z.string(), model: z.string(), key_set: z.boolean() });
export type LlmStatus = z.infer<typeof LlmStatus>;

export const Concern = openRecord({ kind: z.string(), text: z.string() });
export type Concern = z.infer<typeof Concern>;

export const SupervisorStatus = openRecord({
  active: flag(false),
  ok: mayBeMissing(z.boolean()),
  calls: mayBeMissing(z.number()),
  concerns: listOr(Concern),
  recent: mayBeMissing(z.array(z.unknown())),
});
export type SupervisorStatus = z.infer<typeof SupervisorStatus>;

export const ContextBudget = openRecord({
  messages: mayBeMissing(z.number()),
  tokens_before: mayBeMissing(z.number()),
  tokens_after: mayBeMissing(z.number()),
  total_estimate: mayBeMissing(z.number()),
  soft_budget: mayBeMissing(z.number()),
  hard_budget: mayBeMissing(z.number()),
  hard_capped: mayBeMissing(z.boolean()),
  overhead_tokens: mayBeMissing(z.number()),
  reserve_tokens: mayBeMissing(z.number()),
  prompt_epoch: mayBeMissing(z.number()),
  compactions_total: mayBeMissing(z.number()),
  compacted: mayBeMissing(z.boolean()),
});
export type ContextBudget = z.infer<typeof ContextBudget>;

export const EngineState = openRecord({
  mode: optional(z.string()),
  positions: optional(RateCounter),
  trades_today: optional(RateCounter),
  rate: optional(RateCounter),
  llm: LlmStatus,
  caps_locked: optional(z.boolean()),
  connected: z.boolean(),
  uptime_s: z.number(),
  version: z.string(),
  context: optional(ContextBudget),
  news: optional(GatherSummary),
  supervisor: optional(SupervisorStatus),
});
export type EngineState = z.infer<typeof EngineState>;

export const ChatMessage = openRecord({
  id: mayBeMissing(positiveInteger()),
  role: text(),
  content: text(),
  ts: optional(z.number()),
});
export type ChatMessage = z.infer<typeof ChatMessage>;

export const ChatSessionSummary = closedRecord({
  id: text(),
  title: text(),
  created_ts: count(),
  updated_ts: count(),
  preview: text(),
});
export type ChatSessionSummary = z.infer<typeof ChatSessionSummary>;

export const GatewayChannel = openRecord({
  configured: optional(z.boolean()),
  enabled: optional(z.boolean()),
  connected: optional(z.boolean()),
  running: optional(z.boolean()),
  last_error: optional(z.string()),
  detail: optional(z.string()),
});
export type GatewayChannel = z.infer<typeof GatewayChannel>;

export const GatewayState = closedRecord({
  ok: flag(true),
  enabled: optional(z.boolean()),
  started: optional(z.boolean()),
  available_channels: listOr(z.string()),
  channels: dflt(map(GatewayChannel), {}),
  operator: optional(map(z.string())),
  notifier: optional(openRecord({ running: optional(z.boolean()) })),
  unsupported_platforms: optional(map(z.string())),
});
export type GatewayState = z.infer<typeof GatewayState>;

export const ResearchProfile = openRecord({
  horizon: optional(z.string()),
  goals: optional(z.array(z.string())),
  markets: optional(z.array(z.string())),
  experience: optional(z.string()),
  interests: optional(z.array(z.string())),
  update_frequency: optional(z.string()),
  risk_comfort: optional(z.string()),
  consent: optional(z.boolean()),
  standing_benchmark: optional(z.string()),
  core_pct: optional(z.number()),
  satellite_pct: optional(z.number()),
  cash_pct: optional(z.number()),
  single_name_cap_pct: optional(z.number()),
  sector_cap_pct: optional(z.number()),
  home_currency: optional(z.string()),
  tax_regime: optional(z.string()),
  too_hard: optional(z.array(z.string())),
  exclusions: optional(z.array(z.string())),
});
export type ResearchProfile = z.infer<typeof ResearchProfile>;

export const ProfileAnswer = openRecord({ ok: z.boolean(), profile: mayBeNull(ResearchProfile) });
export type ProfileAnswer = z.infer<typeof ProfileAnswer>;

export const ProviderCapability = openRecord({
  provider: z.string(),
  status: optional(z.string()),
  connected: optional(z.boolean()),
  error: optional(z.string()),
  missing: optional(z.array(z.string())),
  remedy: optional(z.string()),
  note: optional(z.string()),
  capabilities: optional(map(z.boolean())),
  accepts: optional(z.array(z.string())),
  probed_ts: optional(z.number()),
});
export type ProviderCapability = z.infer<typeof ProviderCapability>;

export const PluginProbe = openRecord({
  status: dflt(z.string(), 'error'),
  symbol: optional(z.string()),
  exchange: optional(z.string()),
  rows: count(),
  probed_ts: count(),
});
export type PluginProbe = z.infer<typeof PluginProbe>;

export const PluginRoute = openRecord({
  id: text(),
  host: text(),
  path: text(),
  method: dflt(z.string(), 'GET'),
  kind: text(),
});
export type PluginRoute = z.infer<typeof PluginRoute>;

export const PluginRecord = openRecord({
  id: z.string(),
  name: text(),
  summary: text(),
  kinds: listOr(z.string()),
  auth: recordAtDefaults({ type: dflt(z.string(), 'none'), name: optional(z.string()) }),
  hosts: listOr(z.string()),
  routes: listOr(PluginRoute),
  badge: text(),
  universe: text(),
  license_class: text(),
  license_note: text(),
  key_url: text(),
  custom: flag(false),
  installed: flag(false),
  removed: orNull(z.boolean()),
  enabled: flag(false),
  configured: flag(false),
  permissions: dflt(map(z.string()), {}),
  approved_until: dflt(map(z.number()), {}),
  probes: dflt(map(PluginProbe), {}),
  live_kinds: listOr(z.string()),
  probe_sentence: text(),
  quota: recordAtDefaults({ daily: count(), unit: dflt(z.string(), 'requests') }),
  quota_remaining: count(),
  tools: listOr(z.string()),
});
export type PluginRecord = z.infer<typeof PluginRecord>;

/** The answer of the host command `plugin_preview`, which the plugins pane checks itself. */
export const PluginPreview = openRecord({
  ok: flag(false),
  manifest: map(z.unknown()),
  confirmation: z.string(),
  hosts: listOr(z.string()),
  routes: listOr(PluginRoute),
  tools: listOr(z.string()),
});
export type PluginPreview = z.infer<typeof PluginPreview>;

export const OCR_ENGINES = ['vision', 'windows', 'tesseract', 'none'] as const;
export const OcrEngine = z.enum(OCR_ENGINES);
export type OcrEngine = z.infer<typeof OcrEngine>;

export const TelegramChat = openRecord({
  chat_id: z.string(),
  name: text(),
  enabled: flag(true),
  vouched: flag(false),
  vouched_at: orNull(z.number()),
  posts_window: count(),
  images_window: count(),
  images_unread: count(),
  newest_at: orNull(z.number()),
});
export type TelegramChat = z.infer<typeof TelegramChat>;

export const TelegramState = openRecord({
  ok: flag(false),
  error_code: orNull(z.string()),
  folder: text(),
  folder_exists: flag(false),
  window_hours: dflt(z.number(), 72),
  ocr: dflt(OcrEngine, 'none'),
  html_exports: count(),
  chats: listOr(TelegramChat),
  gaps: nonEmptyTexts(),
});
export type TelegramState = z.infer<typeof TelegramState>;

/** An answer that carries only an optional `ok`. */
export const OkAnswer = openRecord({ ok: optional(z.boolean()) });
export type OkAnswer = z.infer<typeof OkAnswer>;

export const ChatAnswer = openRecord({
  reply: text(),
  turns_used: optional(z.number()),
  exit_reason: optional(z.string()),
  session_id: optional(z.string()),
});
export type ChatAnswer = z.infer<typeof ChatAnswer>;

export const ChatHistoryAnswer = closedRecord({
  ok: flag(false),
  messages: listOr(ChatMessage),
  raw_count: mayBeMissing(integer()),
  has_more: mayBeMissing(z.boolean()),
  oldest_id: optional(integer()),
  session_exists: mayBeMissing(z.boolean()),
});
export type ChatHistoryAnswer = z.infer<typeof ChatHistoryAnswer>;

export const ChatSessionsAnswer = closedRecord({ ok: flag(false), sessions: listOr(ChatSessionSummary) });
export type ChatSessionsAnswer = z.infer<typeof ChatSessionsAnswer>;

export const RenameChatSessionAnswer = openRecord({ ok: flag(false), session: optional(ChatSessionSummary) });
export type RenameChatSessionAnswer = z.infer<typeof RenameChatSessionAnswer>;

export const NewsStateAnswer = openRecord({
  ok: flag(true),
  providers: listOr(ProviderQuota),
  feeds: listOr(NewsFeed),
  last_gather: optional(GatherSummary),
  lookback_default_hours: optional(z.number()),
  max_items_default: optional(z.number()),
  caps: optional(map(z.unknown())),
});
export type NewsStateAnswer = z.infer<typeof NewsStateAnswer>;

export const NewsGatherAnswer = openRecord({
  ok: flag(false),
  as_of: optional(z.number()),
  market: optional(z.string()),
  items: optional(z.array(NewsItem)),
  digest: optional(
    openRecord({
      bullets: optional(z.array(z.string())),
      by_freshness: optional(map(z.number())),
      top_sources: optional(z.array(z.tuple([z.string(), z.number()]))),
    }),
  ),
  signals: optional(
    openRecord({
      catalysts: optional(z.array(TermCount)),
      risks: optional(z.array(TermCount)),
      conflicts: optional(z.array(TermCount)),
    }),
  ),
  warnings: optional(z.array(z.string())),
  providers_used: optional(z.array(z.string())),
  providers_failed: optional(z.array(ProviderFailure)),
  quota: optional(z.array(ProviderQuota)),
  coverage: optional(z.number()),
  freshness: optional(z.string()),
  lookback_hours: optional(z.number()),
});
export type NewsGatherAnswer = z.infer<typeof NewsGatherAnswer>;

// Made on first use: a collator loads the locale's collation data, which a
// window that never lists channels should not hold.
let byName: Intl.Collator | null = null;

/** The gateway state with `channelList`: each channel with its key, in the locale's order of names. */
export const GatewayStateAnswer = GatewayState.transform((state) => ({
  ...state,
  channelList: Object.entries(state.channels)
    .map(([channel, record]) => ({ ...record, channel }))
    .sort((a, b) => (byName ??= new Intl.Collator()).compare(a.channel, b.channel)),
}));
export type GatewayStateAnswer = z.infer<typeof GatewayStateAnswer>;

export const ReloadGatewayAnswer = openRecord({ ok: optional(z.boolean()), gateway: optional(z.unknown()) });
export type ReloadGatewayAnswer = z.infer<typeof ReloadGatewayAnswer>;

export const PluginsListAnswer = openRecord({ ok: flag(false), plugins: listOr(PluginRecord) });
export type PluginsListAnswer = z.infer<typeof PluginsListAnswer>;

const CapabilityWarning = z.union([
  z.string(),
  openRecord({ provider: z.string(), warning: optional(z.string()) }),
]);

/** Provider capabilities with `warnings` flattened to texts (a record gives its warning, else its provider). */
export const ProviderCapabilityAnswer = openRecord({
  ok: flag(false),
  providers: listOr(ProviderCapability),
  probed: optional(z.boolean()),
  as_of: optional(z.number()),
  warnings: optional(z.array(CapabilityWarning)).transform((warnings): string[] =>
    (warnings ?? []).map((warning) => (typeof warning === 'string' ? warning : (warning.warning ?? warning.provider))),
  ),
});
export type ProviderCapabilityAnswer = z.infer<typeof ProviderCapabilityAnswer>;

export const PlanningCatalogAnswer = openRecord({
  ok: flag(false),
  ops: listOr(z.string()),
  note: optional(z.string()),
  lite_position_cap_pct: optional(z.number()),
});
export type PlanningCatalogAnswer = z.infer<typeof PlanningCatalogAnswer>;

export const PlanningComputeAnswer = openRecord({
  ok: z.boolean(),
  op: optional(z.string()),
  error_code: optional(z.string()),
  detail: optional(z.string()),
  note: optional(z.string()),
});
export type PlanningComputeAnswer = z.infer<typeof PlanningComputeAnswer>;

export const CodexLoginAnswer = openRecord({
  ok: optional(z.boolean()),
  status: optional(z.string()),
  detail: optional(z.string()),
});
export type CodexLoginAnswer = z.infer<typeof CodexLoginAnswer>;
