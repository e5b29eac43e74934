import { holdingKey, type Row } from '../../portfolio/model';

// Which saved holding a spoken symbol means. The open row wins when it
// matches; otherwise the match must be unique.

export const CHOOSE_HOLDING = 'Choose a holding first.';
export const SEVERAL_HOLDINGS = 'Several holdings match. Select the listing in Portfolio first.';
export const NOT_IN_BOOK = 'That holding is not in the saved book.';
export const CHOOSE_LISTING = "Choose the holding's listing in Portfolio first.";

export type HoldingMatch = { readonly row: Row } | { readonly error: string };

const upper = (value: unknown) => (typeof value === 'string' ? value.toUpperCase() : '');

export function matchHolding(rows: readonly Row[], symbol: string, openKey: string | null): HoldingMatch {
  const wanted = symbol.trim().toUpperCase();
  if (wanted === '') return { error: CHOOSE_HOLDING };
  let candidates = rows.filter((row) => upper(row.symbol) === wanted);
  if (candidates.length === 0 && wanted.length >= 3) {
    candidates = rows.filter((row) => upper(row.symbol).startsWith(wanted) || upper(row.name).includes(wanted));
  }
  const open = openKey === null ? undefined : candidates.find((row) => holdingKey(row) === openKey);
  if (open) return { row: open };
  if (candidates.length > 1) return { error: SEVERAL_HOLDINGS };
  const [only] = candidates;
  return only ? { row: only } : { error: NOT_IN_BOOK };
}

export function openedHoldingText(row: Row): string {
  const symbol = typeof row.symbol === 'string' ? row.symbol : '';
  const exchange = typeof row.exchange === 'string' ? row.exchange : '';
  return exchange !== '' ? `Opened ${symbol} on ${exchange}.` : `Opened ${symbol}.`;
}

/**
 * The exchange to open a subject's dossier with: the open row's among the
 * rows of that symbol, else the only one; several and none open is refused.
 */
export function dossierExchange(rows: readonly Row[], subject: string, openKey: string | null): { exchange: string | null } | { error: string } {
  const wanted = subject.trim().toUpperCase();
  const matching = rows.filter((row) => upper(row.symbol) === wanted);
  const open = openKey === null ? undefined : matching.find((row) => holdingKey(row) === openKey);
  if (open) return { exchange: typeof open.exchange === 'string' && open.exchange !== '' ? open.exchange : null };
  const exchanges = [...new Set(matching.map((row) => (typeof row.exchange === 'string' ? row.exchange : '')).filter((e) => e !== ''))];
  if (exchanges.length > 1) return { error: CHOOSE_LISTING };
  return { exchange: exchanges[0] ?? null };
}
