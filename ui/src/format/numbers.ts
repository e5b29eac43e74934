import { halfEven, halfEvenDigits } from './half-even';

export const MISSING = '—';
export const MINUS = '\u2212';

const usable = (value: number | null | undefined): value is number =>
  typeof value === 'number' && !Number.isNaN(value);

// Building a number format costs far more than using one; lists of figures reuse them.
const groupedFormats = new Map<string, Intl.NumberFormat>();

function grouped(value: number, decimals: { min: number; max: number }, locale = 'en-IN'): string {
  const key = `${locale}|${decimals.min}|${decimals.max}`;
  let format = groupedFormats.get(key);
  if (format === undefined) {
    format = new Intl.NumberFormat(locale, { minimumFractionDigits: decimals.min, maximumFractionDigits: decimals.max });
    groupedFormats.set(key, format);
  }
  return format.format(halfEven(value, decimals.max));
}

let currencies: Set<string> | undefined;
function isCurrency(code: string): boolean {
  currencies ??= new Set(Intl.supportedValuesOf('currency'));
  return currencies.has(code);
}

/** Money in its currency: Indian grouping for INR, US grouping otherwise. */
export function formatMoney(value: number | null | undefined, currency = 'INR'): string {
  if (!usable(value) || !Number.isFinite(value)) return MISSING;
  const code = currency.trim().toUpperCase() || 'INR';
  if (!/^[A-Z]{3}$/.test(code) || !isCurrency(code)) return `${code} ${value < 0 ? '-' : ''}${halfEvenDigits(value, 2)}`;
  const format = new Intl.NumberFormat(code === 'INR' ? 'en-IN' : 'en-US', { style: 'currency', currency: code });
  const places = format.resolvedOptions().maximumFractionDigits ?? 2;
  return format.format(halfEven(value, places));
}

/** "+", "−" or nothing, then the money of the absolute value. */
export function formatSignedMoney(value: number | null | undefined, currency = 'INR'): string {
  if (!usable(value) || !Number.isFinite(value)) return MISSING;
  const sign = value > 0 ? '+' : value < 0 ? MINUS : '';
  return sign + formatMoney(Math.abs(value), currency);
}

/** A plain number with Indian grouping and at most `decimals` places. */
export function formatNumber(value: number | null | undefined, decimals = 2): string {
  if (!usable(value) || !Number.isFinite(value)) return MISSING;
  return grouped(value, { min: 0, max: decimals });
}

/** A number with Indian grouping and exactly two places. */
export function formatTwoDecimals(value: number | null | undefined): string {
  if (!usable(value) || !Number.isFinite(value)) return MISSING;
  return grouped(value, { min: 2, max: 2 });
}

/** A percentage with an explicit sign (none for zero). */
export function formatSignedPercent(value: number | null | undefined, decimals = 2): string {
  if (!usable(value) || !Number.isFinite(value)) return MISSING;
  const sign = value > 0 ? '+' : value < 0 ? MINUS : '';
  return `${sign}${halfEvenDigits(value, decimals)}%`;
}

/** A change in percent with one place; zero reads "+0.0%". */
export function formatChange(value: number | null | undefined): string {
  if (!usable(value) || !Number.isFinite(value)) return MISSING;
  return `${value < 0 ? MINUS : '+'}${halfEvenDigits(value, 1)}%`;
}

/** A price: two places from 1 up, six below, no grouping. */
export function formatPrice(value: number | null | undefined): string {
  if (!usable(value) || !Number.isFinite(value)) return MISSING;
  const digits = halfEvenDigits(value, Math.abs(value) >= 1 ? 2 : 6);
  return value < 0 ? `-${digits}` : digits;
}

export type Direction = 'long' | 'short' | 'flat';

export function direction(value: number | null | undefined): Direction {
  if (!usable(value) || value === 0) return 'flat';
  return value > 0 ? 'long' : 'short';
}

export function signGlyph(value: number | null | undefined): string {
  const dir = direction(value);
  return dir === 'long' ? '+' : dir === 'short' ? MINUS : '';
}

export function pnlClass(value: number | null | undefined): 'pnl-long' | 'pnl-short' | 'pnl-flat' {
  return `pnl-${direction(value)}`;
}

/** 950 → "950", 1,500 → "1.5k", 12,400 → "12k". */
export function formatCompactCount(value: number | null | undefined): string {
  if (!usable(value) || !Number.isFinite(value)) return MISSING;
  if (Math.abs(value) < 1000) return String(Math.round(value));
  const thousands = value / 1000;
  if (Math.abs(thousands) < 10) return `${thousands < 0 ? '-' : ''}${halfEvenDigits(thousands, 1)}k`;
  return `${Math.round(thousands)}k`;
}
