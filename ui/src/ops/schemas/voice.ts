// Answer shapes of the voice session: its creation, the context snapshot, a turn
// (research only, or refused), the abort and end, action receipts and live frames.
import { z } from 'zod';
import { dflt, lenientList, numberOrText, openRecord, optional } from '../../core/decode';
import { listOr, orNull } from './common';

/** Every voice call but the turn answers at least `ok`, which must be true. */
export const VoiceOk = openRecord({ ok: z.literal(true) });
export type VoiceOk = z.infer<typeof VoiceOk>;

export const VoiceTransport = openRecord({
  type: dflt(z.string(), 'none'),
  gemini_live_available: dflt(z.boolean(), false),
  reason: orNull(z.string()),
  privacy: orNull(z.string()),
});
export type VoiceTransport = z.infer<typeof VoiceTransport>;

export const VoiceSessionAnswer = openRecord({
  ok: z.literal(true),
  session_id: z.string().min(1),
  expires_at: optional(numberOrText()),
  // An unreadable transport counts as none.
  transport: dflt(VoiceTransport.nullable(), null),
});
export type VoiceSessionAnswer = z.infer<typeof VoiceSessionAnswer>;

export const VoiceContextAnswer = openRecord({
  ok: z.literal(true),
  context_revision: optional(z.string()),
});
export type VoiceContextAnswer = z.infer<typeof VoiceContextAnswer>;

export const VoiceCitation = openRecord({
  url: optional(z.string()),
  title: optional(z.string()),
  receipt_id: optional(numberOrText()),
});

export const VoiceDataPoint = openRecord({
  field: z.string(),
  value: z.union([z.number(), z.string(), z.null()]),
  unit: z.string(),
  subject: z.string(),
  as_of: z.string(),
  source: z.string(),
  freshness: z.string(),
});

/**
 * One proposed client action. `risk_class` and `requires_confirmation` are read
 * but never obeyed: the interface's own table decides what an action may do.
 */
export const VoiceClientAction = openRecord({
  action_id: z.string(),
  call_id: z.string().min(1),
  context_revision: z.string(),
  arguments: z.record(z.string(), z.unknown()),
  risk_class: z.string(),
  requires_confirmation: z.boolean(),
  reason: optional(z.string()),
});
export type VoiceClientAction = z.infer<typeof VoiceClientAction>;

/** A turn answer must declare itself research-only, or it is refused as unverifiable. */
export const VoiceTurnAnswer = openRecord({
  ok: z.boolean(),
  turn_id: z.string(),
  display_text: z.string(),
  speech_text: z.string(),
  exit_reason: z.string(),
  warnings: listOr(z.string()),
  citations: listOr(VoiceCitation),
  data_points: listOr(VoiceDataPoint),
  client_actions: listOr(VoiceClientAction),
  policy: openRecord({ research_only: z.literal(true), transaction_capability: z.literal(false) }),
});
export type VoiceTurnAnswer = z.infer<typeof VoiceTurnAnswer>;

export const VoiceLiveEvent = openRecord({
  type: z.enum(['partial', 'committed', 'error']),
  text: dflt(z.string(), ''),
  code: orNull(z.string()),
});

export const VoiceLiveAnswer = openRecord({
  ok: z.boolean(),
  // An unreadable list counts as empty.
  events: dflt(lenientList(VoiceLiveEvent), []),
  transport: dflt(VoiceTransport.nullable(), null),
  error: orNull(z.string()),
  reason: orNull(z.string()),
  privacy: orNull(z.string()),
});
export type VoiceLiveAnswer = z.infer<typeof VoiceLiveAnswer>;
