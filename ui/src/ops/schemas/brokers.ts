// Answer shape of every broker-connection operation. These records are closed
// and strict: a member that "may be missing" must be left out, never null.
import { z } from 'zod';
import { closedRecord, mayBeMissing, mayBeNull, optional } from '../../core/decode';

export const BrokerProfile = closedRecord({
  broker_id: z.string(),
  display_name: z.string(),
  registration_ids: z.array(z.string()),
  implementation_state: z.string(),
  api_evidence: z.string(),
  connect_enabled: z.boolean(),
  production_verified: z.boolean(),
  available_actions: z.array(z.string()),
  api_access_price: z.string(),
  market_data_price: z.string(),
  onboarding: z.string(),
  implementation_caveat: mayBeMissing(z.string()),
  checked_on: z.string(),
  sources: z.array(z.string()),
  credential_fields: z.array(closedRecord({ key: z.string(), label: z.string(), required: z.boolean() })),
  capabilities: closedRecord({
    holdings: mayBeMissing(z.string()),
    transactions: mayBeMissing(z.string()),
    live_prices: mayBeMissing(z.string()),
    historical_prices: mayBeMissing(z.string()),
  }),
});
export type BrokerProfile = z.infer<typeof BrokerProfile>;

export const BrokerConnection = closedRecord({
  connection_id: z.string(),
  broker_id: z.string(),
  connection_kind: z.string(),
  label: z.string(),
  account_display: z.string(),
  status: z.string(),
  last_success_at: optional(z.number()),
  last_error: optional(z.string()),
  expires_at: optional(z.number()),
});
export type BrokerConnection = z.infer<typeof BrokerConnection>;

export const PreviewHolding = closedRecord({
  symbol: z.string(),
  exchange: z.string(),
  isin: z.string(),
  qty: z.number(),
  avg_cost: mayBeNull(z.number()),
  quantity_decimal: optional(z.string()),
  avg_cost_decimal: optional(z.string()),
});
export type PreviewHolding = z.infer<typeof PreviewHolding>;

export const PreviewTransaction = closedRecord({
  external_id: z.string(),
  symbol: z.string(),
  side: z.string(),
  quantity_decimal: optional(z.string()),
  price_decimal: optional(z.string()),
  fee_known: z.boolean(),
});
export type PreviewTransaction = z.infer<typeof PreviewTransaction>;

export const BrokerAnswer = closedRecord({
  ok: z.boolean(),
  error: mayBeMissing(z.string()),
  broker: mayBeMissing(BrokerProfile),
  brokers: mayBeMissing(z.array(BrokerProfile)),
  status: mayBeMissing(z.string()),
  sync_id: mayBeMissing(z.string()),
  connections: mayBeMissing(z.array(BrokerConnection)),
  connection: mayBeMissing(BrokerConnection),
  next_cursor: optional(z.number()),
  total: mayBeMissing(z.number()),
  preview_id: mayBeMissing(z.string()),
  count: mayBeMissing(z.number()),
  applied: mayBeMissing(z.number()),
  unknown_cost_count: mayBeMissing(z.number()),
  possible_custody_overlap: mayBeMissing(z.array(z.string())),
  holdings: mayBeMissing(z.array(PreviewHolding)),
  transactions: mayBeMissing(z.array(PreviewTransaction)),
  resource: mayBeMissing(z.string()),
  requires_account_selection: mayBeMissing(z.boolean()),
  accounts: mayBeMissing(z.array(closedRecord({ id: z.string(), display: z.string(), count: z.number() }))),
  market_data: mayBeMissing(
    closedRecord({
      connection_id: mayBeNull(z.string()),
      provider_id: z.string(),
      status: z.string(),
      historical_prices: mayBeMissing(z.string()),
    }),
  ),
});
export type BrokerAnswer = z.infer<typeof BrokerAnswer>;
