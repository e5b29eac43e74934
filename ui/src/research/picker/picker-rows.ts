// The picker's rows: held equities for a short query, else search results.
import type { PortfolioOverviewAnswer, SymbolSearchAnswer } from '../../ops/schemas/portfolio';

export interface PickerRow {
  id: string;
  symbol: string;
  exchange: string;
  detail: string;
}

export const MIN_SEARCH_LENGTH = 2;
export const SEARCH_DELAY_MS = 300;
export const SEARCH_UNREACHABLE = 'The listing search is unreachable.';

/** One row per held equity, by upper-cased symbol and exchange. */
export function heldRows(overview: PortfolioOverviewAnswer | undefined): PickerRow[] {
  const rows: PickerRow[] = [];
  for (const holding of overview?.holdings ?? []) {
    if (holding.asset_class !== 'equity') continue;
    const symbol = holding.symbol.toUpperCase();
    const exchange = (holding.exchange ?? '').toUpperCase();
    const id = `${symbol}|${exchange}`;
    if (rows.some((row) => row.id === id)) continue;
    rows.push({ id, symbol, exchange, detail: holding.venue ? `held · ${holding.venue}` : 'held' });
  }
  return rows;
}

export function resultRows(answer: SymbolSearchAnswer | undefined): PickerRow[] {
  return (answer?.results ?? []).map((match) => ({
    id: match.yahoo_symbol || `${match.symbol}|${match.exchange ?? ''}`,
    symbol: match.symbol,
    exchange: match.exchange ?? '',
    detail: match.name ?? '',
  }));
}

/** The active row kept across result changes while it still exists, else the first. */
export function keptActive(rows: readonly PickerRow[], activeId: string | null): string | null {
  if (activeId !== null && rows.some((row) => row.id === activeId)) return activeId;
  return rows[0]?.id ?? null;
}
