// Tolerant field readers for the core's loosely typed IPO records: each takes
// the first listed key whose value qualifies, so a renamed or missing field
// reads as null instead of breaking the page.

export type Loose = Record<string, unknown>;

export function isRecord(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const SKIPPED_NUMBER_TEXTS = new Set(['unknown', 'n/a', 'na', 'not available', '—', '-', '']);
// A plain decimal only: "0x10", "12abc", "Infinity" and "1e" are not numbers here.
const PLAIN_DECIMAL = /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/;

/** A number read from a text the way a person would write it ("₹1,234.50"), or null. */
export function parseLooseNumber(text: string): number | null {
  const cleaned = text.replace(/[,₹]/g, '').trim();
  if (SKIPPED_NUMBER_TEXTS.has(cleaned.toLowerCase())) return null;
  if (!PLAIN_DECIMAL.test(cleaned)) return null;
  const value = Number(cleaned);
  return Number.isFinite(value) ? value : null;
}

function numberOf(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string') return parseLooseNumber(value);
  return null;
}

/** The first text (or finite number as decimal text); `nonEmpty` skips empty texts. */
export function readText(record: Loose | null | undefined, keys: readonly string[], nonEmpty = false): string | null {
  if (!record) return null;
  for (const key of keys) {
    const value = record[key];
    if (typeof value === 'string') {
      if (nonEmpty && value === '') continue;
      return value;
    }
    if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  }
  return null;
}

export function readNumber(record: Loose | null | undefined, keys: readonly string[]): number | null {
  if (!record) return null;
  for (const key of keys) {
    const value = numberOf(record[key]);
    if (value !== null) return value;
  }
  return null;
}

const TRUE_TEXTS = new Set(['true', 'yes', 'verified', '1']);
const FALSE_TEXTS = new Set(['false', 'no', 'unverified', '0']);

export function readFlag(record: Loose | null | undefined, keys: readonly string[]): boolean | null {
  if (!record) return null;
  for (const key of keys) {
    const value = record[key];
    if (typeof value === 'boolean') return value;
    if (typeof value === 'number' && !Number.isNaN(value)) return value !== 0;
    if (typeof value === 'string') {
      const text = value.trim().toLowerCase();
      if (TRUE_TEXTS.has(text)) return true;
      if (FALSE_TEXTS.has(text)) return false;
    }
  }
  return null;
}

/** The texts of a list value, or null when the value is not a list. */
export function readTextList(record: Loose | null | undefined, key: string): string[] | null {
  const value = record?.[key];
  if (!Array.isArray(value)) return null;
  return value.filter((entry): entry is string => typeof entry === 'string');
}

/** The plain-object entries of a value; a single object is a one-entry list. */
export function recordList(value: unknown): Loose[] {
  if (Array.isArray(value)) return value.filter(isRecord);
  return isRecord(value) ? [value] : [];
}

export function readRecord(record: Loose | null | undefined, key: string): Loose | null {
  const value = record?.[key];
  return isRecord(value) ? value : null;
}
