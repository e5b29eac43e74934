// Answer shapes of the portfolio and market-data operations.
import { z } from 'zod';
import {
  closedRecord,
  integer,
  map,
  mayBeNull,
  numberOrText,
  openRecord,
  optional,
} from '../../core/decode';
import { flag, listOr, orNull } from './common';

export const CurrencyTotal = openRecord({
  currency: z.string(),
  market_value: optional(z.number()),
  cost: optional(z.number()),
  gain: optional(z.number()),
  gain_pct: optional(z.number()),
  holdings_count: optional(z.number()),
});
export type CurrencyTotal = z.infer<typeof CurrencyTotal>;

export const PortfolioTotals = openRecord({
  currency: mayBeNull(z.string()),
  market_value: mayBeNull(z.number()),
  cost: mayBeNull(z.number()),
  gain: mayBeNull(z.number()),
  gain_pct: mayBeNull(z.number()),
  has_cost_basis: optional(z.boolean()),
  mixed_currencies: optional(z.boolean()),
});
export type PortfolioTotals = z.infer<typeof PortfolioTotals>;

export const PriceError = openRecord({ symbol: mayBeNull(z.string()), error: mayBeNull(z.string()) });
export type PriceError = z.infer<typeof PriceError>;

export const Holding = openRecord({
  id: optional(numberOrText()),
  symbol: z.string(),
  name: optional(z.string()),
  exchange: optional(z.string()),
  venue: optional(z.string()),
  currency: optional(z.string()),
  qty: optional(z.number()),
  avg_cost: optional(z.number()),
  price: optional(z.number()),
  price_currency: optional(z.string()),
  price_as_of: optional(z.number()),
  market_value: optional(z.number()),
  gain: optional(z.number()),
  gain_pct: optional(z.number()),
  day_change_pct: optional(z.number()),
  price_source: optional(z.string()),
  chart_available: optional(z.boolean()),
  chart_provider: optional(z.string()),
  chart_ticker: optional(z.string()),
  chart_currency: optional(z.string()),
  chart_reason: optional(z.string()),
  sector: optional(z.string()),
  asset_class: optional(z.string()),
  kind: optional(z.string()),
  cost: orNull(z.number()),
  has_cost_basis: orNull(z.boolean()),
  allocation_pct: orNull(z.number()),
  sparkline: orNull(z.array(z.number())),
  spark_span: orNull(z.string()),
  price_error: orNull(z.string()),
  source: orNull(z.string()),
});
export type Holding = z.infer<typeof Holding>;

const finiteNumbers = (points: unknown[]): number[] =>
  points.filter((point): point is number => typeof point === 'number' && Number.isFinite(point));

export const IndexQuote = openRecord({
  spec: optional(z.string()),
  label: optional(z.string()),
  currency: optional(z.string()),
  price: optional(z.number()),
  prev_close: optional(z.number()),
  as_of: optional(z.number()),
  day_change_pct: optional(z.number()),
  // A gap in an index's series (null) drops that point, not the whole overview.
  sparkline: optional(z.array(z.unknown()).transform(finiteNumbers)),
  spark_span: optional(z.string()),
  id: optional(z.string()),
  value: optional(z.number()),
  change_pct: optional(z.number()),
  open: optional(z.boolean()),
  ts: optional(z.number()),
});
export type IndexQuote = z.infer<typeof IndexQuote>;

export const BookHolding = openRecord({
  id: optional(numberOrText()),
  symbol: z.string(),
  qty: optional(z.number()),
  avg_price: optional(z.number()),
});
export type BookHolding = z.infer<typeof BookHolding>;

export const BookAccount = openRecord({ id: optional(numberOrText()), label: optional(z.string()) });
export type BookAccount = z.infer<typeof BookAccount>;

export const SyncResult = openRecord({
  ok: optional(z.boolean()),
  added: optional(z.number()),
  updated: optional(z.number()),
  detail: optional(z.string()),
  warnings: optional(z.array(z.string())),
});
export type SyncResult = z.infer<typeof SyncResult>;

export const Transaction = openRecord({
  id: optional(numberOrText()),
  external_id: optional(z.string()),
  symbol: optional(z.string()),
  exchange: optional(z.string()),
  side: optional(z.string()),
  qty: optional(z.number()),
  price: optional(z.number()),
  fee: optional(z.number()),
  currency: optional(z.string()),
  executed_ts: optional(z.number()),
  ts: optional(z.number()),
  source: optional(z.string()),
  venue: optional(z.string()),
});
export type Transaction = z.infer<typeof Transaction>;

export const SymbolMatch = openRecord({
  symbol: z.string(),
  exchange: optional(z.string()),
  name: optional(z.string()),
  yahoo_symbol: optional(z.string()),
});
export type SymbolMatch = z.infer<typeof SymbolMatch>;

export const PricePoint = openRecord({ ts: z.number(), close: optional(z.number()), raw_close: optional(z.number()) });
export type PricePoint = z.infer<typeof PricePoint>;

export const BenchmarkSeries = openRecord({
  symbol: optional(z.string()),
  label: optional(z.string()),
  ticker: optional(z.string()),
  currency: optional(z.string()),
  points: optional(z.array(PricePoint)),
});
export type BenchmarkSeries = z.infer<typeof BenchmarkSeries>;

export const PortfolioStateAnswer = openRecord({
  ok: optional(z.boolean()),
  accounts: optional(z.array(BookAccount)),
  holdings: optional(z.array(BookHolding)),
  venues: listOr(z.string()),
});
export type PortfolioStateAnswer = z.infer<typeof PortfolioStateAnswer>;

export const PortfolioOverviewAnswer = openRecord({
  ok: flag(false),
  as_of: optional(z.number()),
  count: optional(z.number()),
  holdings: listOr(Holding),
  totals: optional(PortfolioTotals),
  by_currency: listOr(CurrencyTotal),
  by_class: optional(map(z.unknown())),
  indices: listOr(IndexQuote),
  errors: listOr(PriceError),
});
export type PortfolioOverviewAnswer = z.infer<typeof PortfolioOverviewAnswer>;

export const PortfolioActivityAnswer = openRecord({
  ok: flag(false),
  transactions: listOr(Transaction),
  count: optional(z.number()),
});
export type PortfolioActivityAnswer = z.infer<typeof PortfolioActivityAnswer>;

const ManualBookHolding = closedRecord({
  symbol: z.string(),
  exchange: z.string(),
  qty: z.number(),
  avg_cost: optional(z.number()),
  currency: z.string(),
});

const ManualBook = closedRecord({
  id: integer(),
  label: z.string(),
  last_sync_ts: optional(z.number()),
  holdings: z.array(ManualBookHolding),
});
export type ManualBook = z.infer<typeof ManualBook>;

export const ManualReviewAnswer = closedRecord({
  ok: z.literal(true),
  revision: z.string(),
  required: z.boolean(),
  books: z.array(ManualBook),
});
export type ManualReviewAnswer = z.infer<typeof ManualReviewAnswer>;

export const MarketChartAnswer = openRecord({
  ok: optional(z.boolean()),
  symbol: optional(z.string()),
  range: optional(z.string()),
  currency: optional(z.string()),
  points: listOr(PricePoint),
  raw_points: optional(z.array(PricePoint)),
  normalized: optional(z.boolean()),
  benchmark: optional(BenchmarkSeries),
  prev_close: optional(z.number()),
  provider: optional(z.string()),
  cached: optional(z.boolean()),
  as_of: optional(z.number()),
});
export type MarketChartAnswer = z.infer<typeof MarketChartAnswer>;

export const MarketLevelsAnswer = openRecord({
  ok: optional(z.boolean()),
  high_52w: optional(z.number()),
  low_52w: optional(z.number()),
  recent_high: optional(z.number()),
  last_close: optional(z.number()),
  currency: optional(z.string()),
  basis: optional(z.string()),
  window_days: optional(z.number()),
  bars: optional(z.number()),
  trend: optional(z.string()),
  error: optional(z.string()),
  provider: optional(z.string()),
  high: optional(z.number()),
  low: optional(z.number()),
  span_days: optional(z.number()),
});
export type MarketLevelsAnswer = z.infer<typeof MarketLevelsAnswer>;

export const SymbolSearchAnswer = openRecord({
  ok: optional(z.boolean()),
  query: optional(z.string()),
  results: listOr(SymbolMatch),
  detail: optional(z.string()),
});
export type SymbolSearchAnswer = z.infer<typeof SymbolSearchAnswer>;
