// Geometry of the fair-value range bar: positions as percentages of the span
// from the smaller to the larger of bear and bull, for plain positioned
// elements (no chart library, no canvas).

const MIN_SPAN = 1e-9;

export interface RangeGeometry {
  /** Position of the base mark; the loss tint runs left of it, the gain tint right. */
  basePct: number;
  pricePct: number | null;
  entryPct: number | null;
}

export function rangeGeometry(bear: number, base: number, bull: number, price?: number | null, entry?: number | null): RangeGeometry {
  const low = Math.min(bear, bull);
  const span = Math.max(Math.max(bear, bull) - low, MIN_SPAN);
  const at = (value: number) => Math.min(100, Math.max(0, ((value - low) / span) * 100));
  const dot = (value: number | null | undefined) => (typeof value === 'number' && Number.isFinite(value) ? at(value) : null);
  return { basePct: at(base), pricePct: dot(price), entryPct: dot(entry) };
}

export interface BandReading {
  band: string;
  reading: string;
}

/** Where a value sits against the range, and how the position card reads it. */
export function bandReading(value: number, bear: number, base: number, bull: number): BandReading {
  if (value < bear) return { band: 'below the bear case', reading: "below the dossier's whole range" };
  if (value > bull) return { band: 'above the bull case', reading: "above the dossier's whole range" };
  if (value < base) return { band: 'between bear and base', reading: 'under its base case' };
  return { band: 'between base and bull', reading: 'over its base case' };
}

export interface PriceLevels {
  price: number | null;
  entry: number | null;
  high: number | null;
  low: number | null;
}

/** "The price is 16.7% below the 52-week high, 25.0% above the low, sitting at 50% of the year's range, your entry at 25%." */
export function priceSentence({ price, entry, high, low }: PriceLevels): string | null {
  if (price === null) return null;
  const parts: string[] = [];
  if (high !== null && high > 0) {
    parts.push(`${((Math.abs(price - high) / high) * 100).toFixed(1)}% ${price < high ? 'below' : 'above'} the 52-week high`);
  }
  if (low !== null && low > 0) parts.push(`${(((price - low) / low) * 100).toFixed(1)}% above the low`);
  if (high !== null && low !== null && high > low) {
    const share = (value: number) => Math.round(Math.min(1, Math.max(0, (value - low) / (high - low))) * 100);
    parts.push(`sitting at ${share(price)}% of the year's range`);
    if (entry !== null) parts.push(`your entry at ${share(entry)}%`);
  }
  return parts.length === 0 ? null : `The price is ${parts.join(', ')}.`;
}
