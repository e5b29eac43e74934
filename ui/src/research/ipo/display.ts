// Display rules shared by the IPO side column and workspace.
import { halfEvenDigits } from '../../format/half-even';
import { formatMoney, MINUS, MISSING } from '../../format/numbers';

/** "deal_terms" → "Deal Terms". */
export function titleCase(text: string): string {
  return text
    .replace(/_/g, ' ')
    .toLowerCase()
    .replace(/(^|\s)(\S)/g, (_m, space: string, first: string) => space + first.toUpperCase());
}

export interface MetaFields {
  board: string | null;
  exchanges: readonly string[];
  status: string | null;
}

/** "MAINBOARD · NSE/BSE · Open", each part only when present. */
export function metaLine({ board, exchanges, status }: MetaFields): string {
  const parts: string[] = [];
  if (board) parts.push(board.toUpperCase());
  if (exchanges.length > 0) parts.push(exchanges.join('/'));
  if (status) parts.push(titleCase(status));
  return parts.join(' · ');
}

export interface ScheduleFields {
  openDate: string | null;
  closeDate: string | null;
  listingDate: string | null;
}

export function scheduleLine({ openDate, closeDate, listingDate }: ScheduleFields): string {
  const issue =
    openDate && closeDate ? `${openDate} → ${closeDate}` : openDate ?? closeDate ?? null;
  if (issue !== null) return `Issue ${issue}` + (listingDate ? ` · Listing ${listingDate}` : '');
  if (listingDate) return `Listing ${listingDate}`;
  return 'Schedule not yet verified';
}

export interface BandFields {
  priceFloor: number | null;
  priceCap: number | null;
  finalIssuePrice: number | null;
  currency: string | null;
}

export function priceBandText({ priceFloor, priceCap, finalIssuePrice, currency }: BandFields): string {
  const code = currency ?? undefined;
  if (priceFloor !== null && priceCap !== null) return `${formatMoney(priceFloor, code)}–${formatMoney(priceCap, code)}`;
  if (finalIssuePrice !== null) return formatMoney(finalIssuePrice, code);
  return MISSING;
}

/** An issue size, with " cr" when the record gave it in crore only. */
export function sizeText(value: number | null, currency: string | null, sizeUnit: 'cr' | null): string {
  if (value === null) return MISSING;
  return formatMoney(value, currency ?? undefined) + (sizeUnit === 'cr' ? ' cr' : '');
}

/** "FY24 → FY25", each side "—" when the period is not known. */
export function periodSpan(previous: string | null, current: string | null): string {
  return `${previous ?? MISSING} → ${current ?? MISSING}`;
}

/**
 * A computed period-on-period growth: sign and two places, the true minus for
 * a fall. A value that rounds to zero reads "+0.00%" rather than "−0.00%".
 */
export function growthText(pct: number | null): { text: string; tone: 'ok' | 'bad' | 'neutral' } {
  if (pct === null || !Number.isFinite(pct)) return { text: 'not comparable', tone: 'neutral' };
  const digits = halfEvenDigits(pct, 2);
  const falls = pct < 0 && /[1-9]/.test(digits);
  return { text: `${falls ? MINUS : '+'}${digits}%`, tone: falls ? 'bad' : 'ok' };
}
