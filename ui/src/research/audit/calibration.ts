// The calibration answer in the order and words the System audit shows.
import { formatSignedPercent, MISSING } from '../../format/numbers';
import { halfEvenDigits } from '../../format/half-even';
import type { CalibrationAnswer, ReturnBucket } from '../../ops/schemas/research';

/** The integer before the first "-" of a band key, or null when it has none. */
function leadingInteger(band: string): number | null {
  const match = /^\s*(-?\d+)/.exec(band.split('-')[0] ?? '');
  return match ? Number(match[1]) : null;
}

/** Bands by their leading integer, highest first; bands without one follow in answer order. */
export function sortedBands(byBand: Readonly<Record<string, ReturnBucket>>): [string, ReturnBucket][] {
  const entries = Object.entries(byBand);
  const numbered = entries.filter(([band]) => leadingInteger(band) !== null);
  const rest = entries.filter(([band]) => leadingInteger(band) === null);
  numbered.sort(([a], [b]) => (leadingInteger(b) ?? 0) - (leadingInteger(a) ?? 0));
  return [...numbered, ...rest];
}

export function insufficientText(answer: CalibrationAnswer): string {
  return `Insufficient sample — ${answer.sample ?? 0} scored verdict(s); ${answer.min_sample ?? 3} are needed before any percentage is emitted.`;
}

/** A signed percentage with one place. */
export const pct = (value: number | undefined): string => formatSignedPercent(value, 1);

export function marginFigure(bucket: ReturnBucket | undefined): string {
  if (!bucket) return MISSING;
  return `${bucket.n ?? 0} verdicts · mean ${pct(bucket.mean_return_pct)} · median ${pct(bucket.median_return_pct)}`;
}

export function killRate(value: number | undefined): string {
  return value === undefined ? MISSING : `${halfEvenDigits(value, 1)}%`;
}
