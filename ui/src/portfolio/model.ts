// The holdings ledger as data: derived row values, the market-hours rule, price provenance,
// per-currency summaries, allocation, search, sorting, density and dossier status. No React here.
import { halfEven } from '../format/half-even';
import type { Holding } from '../ops/schemas/portfolio';

export type Row = Holding;

function finite(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

function text(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

/** Identifies a row for selection, list identity and the chart sheet. */
export function holdingKey(row: Row): string {
  return [text(row.venue), text(row.exchange), text(row.symbol), text(row.id)].join(':');
}

export function priceCurrency(row: Row): string {
  return row.price_currency || row.currency || 'INR';
}

export function costCurrency(row: Row): string {
  return row.currency || 'INR';
}

export function isLive(row: Row): boolean {
  return row.price_source === 'live' || row.price_source === 'spot';
}

export function quantity(row: Row): number {
  return finite(row.qty) ?? 0;
}

export function spanLabel(span: string | null | undefined): string | null {
  if (span === 'tape') return "today's tape";
  if (span === 'daily') return '30 sessions';
  return null;
}

function series(row: Row): number[] {
  return Array.isArray(row.sparkline) ? row.sparkline : [];
}

export function trendBaseline(row: Row): number | null {
  const points = series(row);
  if (row.spark_span === 'tape') {
    const price = finite(row.price);
    const day = finite(row.day_change_pct);
    if (price === null || day === null || day <= -100) return null;
    return price / (1 + day / 100);
  }
  if (points.length >= 2) return finite(points[0]);
  return null;
}

export function trendMove(row: Row): number | null {
  const baseline = trendBaseline(row);
  const points = series(row);
  const last = points.length > 0 ? finite(points[points.length - 1]) : null;
  if (baseline === null || baseline <= 0 || last === null) return null;
  return ((last - baseline) / baseline) * 100;
}

export function dayMoveAmount(row: Row): number | null {
  const value = finite(row.market_value);
  const day = finite(row.day_change_pct);
  if (value === null || day === null || day <= -100) return null;
  return value - value / (1 + day / 100);
}

/** Monday to Friday, 09:15 to 15:30 India Standard Time inclusive; no holiday calendar. */
export function marketOpen(nowMs: number): boolean {
  const ist = new Date(nowMs + 330 * 60_000);
  const weekday = ist.getUTCDay();
  const minute = ist.getUTCHours() * 60 + ist.getUTCMinutes();
  return weekday >= 1 && weekday <= 5 && minute >= 555 && minute <= 930;
}

export type Section = 'equities' | 'cash' | 'activity';

export interface Sections {
  equities: Row[];
  cash: Row[];
  unclassified: Row[];
}

export function splitSections(rows: readonly Row[]): Sections {
  const out: Sections = { equities: [], cash: [], unclassified: [] };
  for (const row of rows) {
    if (row.asset_class === 'equity') out.equities.push(row);
    else if (row.asset_class === 'cash') out.cash.push(row);
    else out.unclassified.push(row);
  }
  return out;
}

export function assetClassWord(row: Row): 'equity' | 'cash' | 'unclassified' {
  return row.asset_class === 'equity' ? 'equity' : row.asset_class === 'cash' ? 'cash' : 'unclassified';
}

export function matchesQuery(row: Row, query: string): boolean {
  const needle = query.trim().toLowerCase();
  if (!needle) return true;
  const haystack = [text(row.symbol), text(row.exchange), text(row.venue), text(row.name)].join(' ').toLowerCase();
  return haystack.includes(needle);
}

export function searchRows(rows: readonly Row[], query: string): Row[] {
  return rows.filter((row) => matchesQuery(row, query));
}

// ---- sorting ----

export type SortId = 'holding' | 'position' | 'cost' | 'price' | 'trend' | 'value' | 'gain' | 'day' | 'weight' | 'asOf';
export type SortOrder = 'forward' | 'reverse';
export interface SortState {
  id: SortId;
  order: SortOrder;
}

export interface SortColumn {
  id: SortId;
  title: string;
  first: SortOrder;
  key: (row: Row) => number | string;
}

const numeric = (value: unknown): number => finite(value) ?? Number.NEGATIVE_INFINITY;

export const SORT_COLUMNS: readonly SortColumn[] = [
  { id: 'holding', title: 'Holding', first: 'forward', key: (r) => text(r.symbol) },
  { id: 'position', title: 'Quantity', first: 'reverse', key: (r) => quantity(r) },
  { id: 'cost', title: 'Average cost', first: 'reverse', key: (r) => numeric(r.avg_cost) },
  { id: 'price', title: 'Price', first: 'reverse', key: (r) => numeric(r.price) },
  { id: 'trend', title: 'Trend move', first: 'reverse', key: (r) => numeric(trendMove(r)) },
  { id: 'value', title: 'Market value', first: 'reverse', key: (r) => numeric(r.market_value) },
  { id: 'gain', title: 'Gain / loss', first: 'reverse', key: (r) => numeric(r.gain) },
  { id: 'day', title: 'Day change', first: 'reverse', key: (r) => numeric(r.day_change_pct) },
  { id: 'weight', title: 'Share of book', first: 'reverse', key: (r) => numeric(r.allocation_pct) },
  { id: 'asOf', title: 'Price as of', first: 'reverse', key: (r) => numeric(r.price_as_of) },
];

export const DEFAULT_SORT: SortState = { id: 'holding', order: 'forward' };

export function sortColumn(id: SortId): SortColumn {
  return SORT_COLUMNS.find((column) => column.id === id) ?? SORT_COLUMNS[0]!;
}

export function sortTooltip(id: SortId): string {
  return `Sort by ${sortColumn(id).title.toLowerCase()}`;
}

let collator: Intl.Collator | null = null;

function compareKeys(a: number | string, b: number | string): number {
  if (typeof a === 'string' && typeof b === 'string') {
    collator ??= new Intl.Collator();
    return collator.compare(a, b);
  }
  const diff = (a as number) - (b as number);
  // -inf minus -inf is NaN: two missing keys count as equal.
  return Number.isNaN(diff) ? 0 : diff;
}

/** A stable sort of a copy. */
export function sortRows(rows: readonly Row[], sort: SortState): Row[] {
  const column = sortColumn(sort.id);
  const sign = sort.order === 'reverse' ? -1 : 1;
  return rows
    .map((row, index) => ({ row, index, key: column.key(row) }))
    .sort((a, b) => sign * compareKeys(a.key, b.key) || a.index - b.index)
    .map((entry) => entry.row);
}

/** A header click: the active column flips, another column starts at its first order. */
export function clickHeader(sort: SortState, id: SortId): SortState {
  if (sort.id === id) return { id, order: sort.order === 'forward' ? 'reverse' : 'forward' };
  return { id, order: sortColumn(id).first };
}

export function sortLabel(sort: SortState): string {
  return `Sort holdings: ${sortColumn(sort.id).title}, ${sort.order === 'forward' ? 'ascending' : 'descending'}`;
}

// ---- density ----

export type Density = 'wide' | 'medium' | 'compact' | 'tight';

export function densityFor(width: number, zoom: number): Density {
  if (width >= 1060 * zoom) return 'wide';
  if (width >= 890 * zoom) return 'medium';
  if (width >= 520 * zoom) return 'compact';
  return 'tight';
}

export interface ColumnSet {
  position: boolean;
  trend: boolean;
  trendCaption: boolean;
  exchange: boolean;
  gainAndDay: boolean;
}

export function columnSet(density: Density): ColumnSet {
  switch (density) {
    case 'wide':
      return { position: true, trend: true, trendCaption: true, exchange: true, gainAndDay: true };
    case 'medium':
      return { position: false, trend: true, trendCaption: true, exchange: true, gainAndDay: true };
    case 'compact':
      return { position: false, trend: true, trendCaption: false, exchange: false, gainAndDay: false };
    case 'tight':
      return { position: false, trend: false, trendCaption: false, exchange: false, gainAndDay: false };
  }
}

export interface ColumnWidths {
  marker: number;
  position: number;
  price: number;
  trend: number;
  value: number;
  gain: number;
  day: number;
  gap: number;
}

/** Widths in interface pixels, scaled by the zoom. */
export function columnWidths(density: Density, zoom: number): ColumnWidths {
  const price = { tight: 100, compact: 112, medium: 124, wide: 124 }[density];
  const value = { tight: 114, compact: 126, medium: 134, wide: 134 }[density];
  return {
    marker: 14 * zoom,
    position: 156 * zoom,
    price: price * zoom,
    trend: (density === 'compact' ? 54 : 100) * zoom,
    value: value * zoom,
    gain: 130 * zoom,
    day: 92 * zoom,
    gap: density === 'tight' ? 8 : 12,
  };
}

export interface Headers {
  price: string;
  value: string;
  trend: string;
}

export function columnHeaders(density: Density, rows: readonly Row[]): Headers {
  const wide = columnSet(density).gainAndDay;
  let trend = 'TREND';
  if (rows.length > 0 && rows.every((r) => r.spark_span === 'tape')) trend = 'TAPE';
  else if (rows.length > 0 && rows.every((r) => r.spark_span === 'daily')) trend = '30D';
  return { price: wide ? 'PRICE' : 'PRICE / DAY', value: wide ? 'VALUE' : 'VALUE / GAIN', trend };
}

// ---- provenance ----

export type ProvenanceState = 'unpriced' | 'balance' | 'live' | 'partial' | 'stored' | 'stale';
export type Tone = 'faint' | 'muted' | 'ok' | 'warn';

export const PROVENANCE_LOOK: Record<ProvenanceState, { label: string; tone: Tone }> = {
  unpriced: { label: 'NOT PRICED', tone: 'faint' },
  balance: { label: 'RECORDED BALANCES', tone: 'muted' },
  live: { label: 'LIVE', tone: 'ok' },
  partial: { label: 'PARTLY LIVE', tone: 'warn' },
  stored: { label: 'STORED / LAST CLOSE', tone: 'muted' },
  stale: { label: 'STALE PRICES', tone: 'warn' },
};

export interface Provenance {
  total: number;
  priced: number;
  live: number;
  oldest: number | null;
  sources: string[];
  state: ProvenanceState;
  label: string;
  tone: Tone;
}

const FOUR_DAYS = 345_600;

export function provenance(rows: readonly Row[], nowSeconds: number, open: boolean): Provenance {
  const priced = rows.filter((r) => finite(r.price) !== null || finite(r.market_value) !== null);
  const live = priced.filter((r) => finite(r.price) !== null && isLive(r));
  let oldest: number | null = null;
  for (const row of priced) {
    const at = finite(row.price_as_of);
    if (at !== null && at > 0 && (oldest === null || at < oldest)) oldest = at;
  }
  const sources = Array.from(
    new Set(priced.map((r) => r.price_source).filter((s): s is string => typeof s === 'string' && s !== '')),
  ).sort();
  const age = oldest === null ? 0 : nowSeconds - oldest;
  let state: ProvenanceState;
  if (priced.length === 0) state = 'unpriced';
  else if (rows.every((r) => r.asset_class === 'cash')) state = 'balance';
  else if (live.length === priced.length) state = age > FOUR_DAYS ? 'stale' : 'live';
  else if (live.length > 0) state = 'partial';
  else state = open || age > FOUR_DAYS ? 'stale' : 'stored';
  return {
    total: rows.length,
    priced: priced.length,
    live: live.length,
    oldest,
    sources,
    state,
    ...PROVENANCE_LOOK[state],
  };
}

// ---- currency summaries ----

export interface CurrencySummary {
  currency: string;
  marketValue: number;
  count: number;
  valued: number;
  covered: number;
  invested: number | null;
  gain: number | null;
  gainPct: number | null;
  dayMove: number | null;
  dayPct: number | null;
  dayCovered: number;
  fullCost: boolean;
  fullValuation: boolean;
  fullDay: boolean;
}

function summaryCurrency(row: Row): string {
  const code = (row.price_currency || row.currency || '').trim().toUpperCase();
  return code || '—';
}

function orderCurrencies(a: string, b: string): number {
  if (a === b) return 0;
  if (a === 'INR') return -1;
  if (b === 'INR') return 1;
  return a < b ? -1 : 1;
}

export function currencySummaries(rows: readonly Row[]): CurrencySummary[] {
  const groups = new Map<string, Row[]>();
  for (const row of rows) {
    const code = summaryCurrency(row);
    const list = groups.get(code);
    if (list) list.push(row);
    else groups.set(code, [row]);
  }
  return Array.from(groups.keys())
    .sort(orderCurrencies)
    .map((currency) => summarise(currency, groups.get(currency)!));
}

function summarise(currency: string, rows: Row[]): CurrencySummary {
  let marketValue = 0;
  let valued = 0;
  let covered = 0;
  let invested = 0;
  let dayMove = 0;
  let previous = 0;
  let dayCovered = 0;
  for (const row of rows) {
    const value = finite(row.market_value);
    if (value !== null) {
      valued += 1;
      marketValue += value;
    }
    const cost = finite(row.cost);
    const rowCurrency = (row.currency ?? '').trim().toUpperCase() || currency;
    if (currency !== '—' && row.has_cost_basis === true && cost !== null && rowCurrency === currency) {
      covered += 1;
      invested += cost;
    }
    const day = finite(row.day_change_pct);
    if (value !== null && day !== null && day > -100) {
      const before = value / (1 + day / 100);
      dayMove += value - before;
      previous += before;
      dayCovered += 1;
    }
  }
  const fullCost = covered === rows.length;
  const fullValuation = valued === rows.length;
  const investedOrNone = covered > 0 ? invested : null;
  const gain =
    fullCost && fullValuation && investedOrNone !== null && investedOrNone >= 0 ? marketValue - investedOrNone : null;
  const gainPct = gain !== null && investedOrNone !== null && investedOrNone > 0 ? (gain / investedOrNone) * 100 : null;
  return {
    currency,
    marketValue,
    count: rows.length,
    valued,
    covered,
    invested: investedOrNone,
    gain,
    gainPct,
    dayMove: dayCovered > 0 ? dayMove : null,
    dayPct: dayCovered > 0 && previous > 0 ? (dayMove / previous) * 100 : null,
    dayCovered,
    fullCost,
    fullValuation,
    fullDay: dayCovered === rows.length,
  };
}

// ---- allocation ----

export interface AllocationSlice {
  id: string;
  symbol: string;
  percent: number;
  isOther: boolean;
}

export interface AllocationGroup {
  currency: string;
  slices: AllocationSlice[];
}

/** Share of each currency's own valued total, over the equities; currencies are never blended. */
export function allocationGroups(equities: readonly Row[]): AllocationGroup[] {
  const groups = new Map<string, Map<string, number>>();
  for (const row of equities) {
    const value = finite(row.market_value);
    if (value === null || value <= 0) continue;
    const code = row.price_currency || '—';
    let bySymbol = groups.get(code);
    if (!bySymbol) groups.set(code, (bySymbol = new Map()));
    bySymbol.set(row.symbol, (bySymbol.get(row.symbol) ?? 0) + value);
  }
  return Array.from(groups.keys())
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
    .map((currency) => {
      const entries = Array.from(groups.get(currency)!.entries()).sort((a, b) => b[1] - a[1]);
      const total = entries.reduce((sum, [, value]) => sum + value, 0);
      const slices: AllocationSlice[] = entries.slice(0, 5).map(([symbol, value]) => ({
        id: symbol,
        symbol,
        percent: (value / total) * 100,
        isOther: false,
      }));
      const rest = entries.slice(5).reduce((sum, [, value]) => sum + value, 0);
      if (rest > 0) slices.push({ id: 'other', symbol: 'Other', percent: (rest / total) * 100, isOther: true });
      return { currency, slices };
    });
}

export function allocationLabel(slices: readonly AllocationSlice[]): string {
  return `Allocation: ${slices.map((s) => `${s.symbol} ${Math.round(s.percent)} percent`).join(', ')}`;
}

// ---- dossier status ----

export interface DossierEntry {
  subject?: string | null | undefined;
  status?: string | null | undefined;
  freshness?: { state?: string | null | undefined } | null | undefined;
}

export function dossierStatus(dossiers: readonly DossierEntry[] | undefined, symbol: string): string {
  const dossier = dossiers?.find((d) => d.subject === symbol);
  if (!dossier) return 'none yet';
  if (dossier.status === 'invalidated') return 'on hold';
  if (dossier.status !== 'complete') return 'in progress';
  const state = dossier.freshness?.state;
  if (state === 'out_of_date') return 'complete · out of date';
  if (state === 'new_since_filed') return 'complete · news since';
  return 'complete';
}

/** 2 decimals, or 6 below 1; a missing quantity counts as 0. */
export function quantityText(qty: number | null | undefined): string {
  const value = finite(qty) ?? 0;
  const places = Math.abs(value) < 1 && value !== 0 ? 6 : 2;
  return new Intl.NumberFormat('en-IN', { minimumFractionDigits: places, maximumFractionDigits: places }).format(halfEven(value, places));
}
