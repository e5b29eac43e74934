// What a chart shows of a holding or an index: one shape for both, read fresh from the overview.
import type { IndexQuote } from '../../ops/schemas/portfolio';
import { costCurrency, holdingKey, isLive, priceCurrency, type Row } from '../model';
import type { ChartFigures } from './series';

export interface ChartItem extends ChartFigures {
  key: string;
  id: string;
  symbol: string;
  name: string | null;
  exchange: string | null;
  venue: string | null;
  currency: string;
  dayChange: number | null;
  marketValue: number | null;
  index: boolean;
  chartProvider: string | null;
  chartTicker: string | null;
  chartReason: string | null;
}

const finite = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const seconds = (value: unknown): number | null => {
  const n = finite(value);
  if (n === null || !(n > 0)) return null;
  return n > 1e12 ? n / 1000 : n;
};

export function itemFromRow(row: Row): ChartItem {
  return {
    key: holdingKey(row),
    id: row.id === undefined || row.id === null ? '' : String(row.id),
    symbol: row.symbol,
    name: row.name ?? null,
    exchange: row.exchange ?? null,
    venue: row.venue ?? null,
    currency: costCurrency(row),
    priceCurrency: priceCurrency(row),
    price: finite(row.price),
    priceTime: seconds(row.price_as_of),
    dayChange: finite(row.day_change_pct),
    marketValue: finite(row.market_value),
    live: isLive(row),
    index: false,
    chartProvider: typeof row.chart_provider === 'string' ? row.chart_provider : null,
    chartTicker: typeof row.chart_ticker === 'string' ? row.chart_ticker : null,
    chartReason: row.chart_reason ?? null,
  };
}

export function itemFromIndex(index: IndexQuote): ChartItem {
  const id = index.spec ?? index.id ?? '';
  const base = id || index.label || '';
  const colon = id.indexOf(':');
  const currency = index.currency || 'INR';
  const price = finite(index.price) ?? finite(index.value);
  return {
    key: `index:${id}`,
    id,
    symbol: base.slice(base.lastIndexOf(':') + 1),
    name: index.label ?? null,
    exchange: colon >= 0 ? id.slice(0, colon) : null,
    venue: 'kite',
    currency,
    priceCurrency: currency,
    price,
    priceTime: seconds(index.as_of) ?? seconds(index.ts),
    dayChange: finite(index.day_change_pct) ?? finite(index.change_pct),
    marketValue: null,
    live: price !== null,
    index: true,
    chartProvider: null,
    chartTicker: null,
    chartReason: null,
  };
}

/** The item as the latest overview has it: a holding by its id as text, an index by spec or id. */
export function currentItem(item: ChartItem, holdings: readonly Row[], indices: readonly IndexQuote[]): ChartItem {
  if (item.index) {
    const found = indices.find((index) => (index.spec ?? index.id ?? '') === item.id || index.id === item.id);
    return found ? itemFromIndex(found) : item;
  }
  const row = holdings.find((candidate) => candidate.id !== undefined && candidate.id !== null && String(candidate.id) === item.id);
  return row ? itemFromRow(row) : item;
}
