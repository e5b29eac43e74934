// The macro sheet's rules: the drivers it offers, how the typed rows become
// the numbers sent, and the core's refusals of a macro or statements write.

/** The central bank's site: the example host of the form and of its refusal text. */
export const CENTRAL_BANK_HOST = 'rbi.org.in';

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

export const DRIVERS_REQUIRED = 'Add at least one driver with a numeric value.';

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

const SHEET_REFUSALS: Readonly<Record<string, string>> = {
  macro_source_host_invalid: `The source host must be a bare hostname you read the figure on — e.g. ${CENTRAL_BANK_HOST}, with no https:// and no path.`,
  macro_source_label_required: 'Name the document — e.g. "RBI Monetary Policy Statement, 2026-08-06".',
  macro_as_of_required: 'A date is required.',
  macro_drivers_required: DRIVERS_REQUIRED,
  macro_source_text_required:
    'Paste the sentence or table you read these figures in. Every value is checked against it — a number that is not in your source is refused.',
  no_dossier: 'No open dossier for this subject — open it in Research first. The macro values themselves are then shared by every dossier.',
  subject_required: 'A subject is required.',
};

const REJECTED = 'The core rejected the request.';

/** A refused macro or statements write in the core's own terms. */
export function sheetRefusalText(code: string | undefined, detail: string | undefined): string {
  const known = code === undefined ? undefined : SHEET_REFUSALS[code];
  if (known !== undefined) return known;
  if (detail !== undefined && detail !== '') return detail;
  if (code === undefined || code === '' || code === 'bad_request') return REJECTED;
  return `The core rejected the request (${code}).`;
}

export const SOURCE_TEXT_REQUIRED = sheetRefusalText('macro_source_text_required', undefined);

/** A write counts as refused on a status of 400 or more, or an answer whose ok is false. */
export function isRefused(status: number, answer: { ok?: boolean | undefined }): boolean {
  return status >= 400 || answer.ok === false;
}

/** Today as a local year-month-day, the macro sheet's default "As of". */
export function localDay(now: Date = new Date()): string {
  const two = (value: number) => String(value).padStart(2, '0');
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}
