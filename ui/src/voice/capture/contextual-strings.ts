import { cutScalars, wellFormed } from '../text';

// The host refuses a whole transcription for a single entry with a control
// character or over 120 scalar values, so every entry is cleaned first.
export const MAX_CONTEXTUAL_STRINGS = 80;
export const MAX_CONTEXTUAL_LENGTH = 120;

// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/g;

export function cleanContextualString(value: string): string {
  const spaced = value.replace(CONTROL, ' ').replace(/\s+/g, ' ').trim();
  return cutScalars(wellFormed(spaced), MAX_CONTEXTUAL_LENGTH);
}

export interface HoldingNames {
  readonly symbol?: unknown;
  readonly name?: unknown;
}

/** The distinct non-empty symbols and names of the holdings, at most 80. */
export function contextualStrings(holdings: readonly HoldingNames[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const row of holdings) {
    for (const value of [row.symbol, row.name]) {
      if (typeof value !== 'string') continue;
      const cleaned = cleanContextualString(value);
      if (cleaned === '' || seen.has(cleaned)) continue;
      seen.add(cleaned);
      out.push(cleaned);
      if (out.length === MAX_CONTEXTUAL_STRINGS) return out;
    }
  }
  return out;
}
