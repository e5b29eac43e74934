// The macro sheet's rules: the drivers it offers and how the typed rows
// become the numbers sent.
import { REQUEST_REFUSALS } from '../inputs/core-refusals';

export const MACRO_DRIVERS: readonly { key: string; label: string }[] = [
  { key: 'repo_rate', label: 'RBI repo rate (%)' },
  { key: 'crr', label: 'Cash reserve ratio (%)' },
  { key: 'slr', label: 'Statutory liquidity ratio (%)' },
  { key: 'systemic_liquidity', label: 'Systemic liquidity (₹ cr)' },
  { key: 'credit_deposit_ratio', label: 'Credit-deposit ratio (%)' },
  { key: 'gsec_10y_yield', label: '10-year G-sec yield (%)' },
  { key: 'usdinr', label: 'USD/INR' },
  { key: 'us_gdp_growth_pct', label: 'US GDP growth (%)' },
  { key: 'rural_wage_growth_pct', label: 'Rural wage growth (%)' },
  { key: 'food_inflation_pct', label: 'Food inflation (%)' },
  { key: 'brent_crude_usd', label: 'Brent crude (USD/bbl)' },
];

export const FIRST_DRIVER = 'repo_rate';

export const DRIVERS_REQUIRED = REQUEST_REFUSALS['macro_drivers_required'] ?? '';

/** Optional sign, digits with an optional fraction or a leading-dot fraction, optional exponent. */
const PLAIN_DECIMAL = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;

/** The number a text spells as a plain decimal, or null ("0x10", "Infinity" and "1e" are not). */
export function plainDecimal(text: string): number | null {
  if (!PLAIN_DECIMAL.test(text)) return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

export interface DriverRow {
  key: string;
  value: string;
}

export type DriversResult = { ok: true; drivers: Record<string, number> } | { ok: false; message: string };

/**
 * The drivers sent: each value trimmed with its commas removed, empty rows
 * skipped, a later row of a driver replacing an earlier one.
 */
export function macroDrivers(rows: readonly DriverRow[]): DriversResult {
  const drivers: Record<string, number> = {};
  for (const row of rows) {
    const typed = row.value.trim();
    const text = typed.replace(/,/g, '');
    if (text === '') continue;
    const value = plainDecimal(text);
    if (value === null) return { ok: false, message: `${row.key}: "${typed}" is not a number.` };
    drivers[row.key] = value;
  }
  if (Object.keys(drivers).length === 0) return { ok: false, message: DRIVERS_REQUIRED };
  return { ok: true, drivers };
}

export const SOURCE_TEXT_REQUIRED = REQUEST_REFUSALS['macro_source_text_required'] ?? '';

/** Today as a local year-month-day, the macro sheet's default "As of". */
export function localDay(now: Date = new Date()): string {
  const two = (value: number) => String(value).padStart(2, '0');
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}
