// The chart's series from a chart answer: absolute and percent forms, the live tail, the drawn series and baseline.

export interface ChartPoint {
  /** Unix seconds. */
  t: number;
  close: number;
  raw?: number;
}

export type RangeKey = 'd1' | 'w1' | 'm1' | 'm3' | 'm6' | 'y1';
export type ChartMode = 'absolute' | 'percent';

export const RANGES: readonly { key: RangeKey; label: string; days: number }[] = [
  { key: 'd1', label: '1D', days: 1 },
  { key: 'w1', label: '1W', days: 7 },
  { key: 'm1', label: '1M', days: 30 },
  { key: 'm3', label: '3M', days: 90 },
  { key: 'm6', label: '6M', days: 180 },
  { key: 'y1', label: '1Y', days: 365 },
];

export const isShortRange = (range: RangeKey): boolean => range === 'd1' || range === 'w1';

export const BENCHMARK_WARNING = 'Benchmark comparison needs usable history and a nonzero starting level for both series.';

interface RawPoint {
  ts?: unknown;
  close?: unknown;
  raw_close?: unknown;
}

/** What the series rules read of a chart answer. */
export interface ChartAnswerInput {
  points?: readonly RawPoint[] | undefined;
  raw_points?: readonly RawPoint[] | undefined;
  normalized?: boolean | undefined;
  benchmark?: { points?: readonly RawPoint[] | undefined } | undefined;
  prev_close?: number | undefined;
  currency?: string | undefined;
  interval?: unknown;
}

/** What the series rules read of the charted holding or index. */
export interface ChartFigures {
  priceCurrency: string;
  price: number | null;
  /** Unix seconds. */
  priceTime: number | null;
  live: boolean;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** Times above 10^12 are milliseconds; points without a positive time or a finite close are dropped. */
export function parsePoints(points: readonly RawPoint[] | undefined): ChartPoint[] {
  const out: ChartPoint[] = [];
  for (const point of points ?? []) {
    if (!finite(point.ts) || !(point.ts > 0) || !finite(point.close)) continue;
    const t = point.ts > 1e12 ? point.ts / 1000 : point.ts;
    out.push(finite(point.raw_close) ? { t, close: point.close, raw: point.raw_close } : { t, close: point.close });
  }
  return out;
}

/** Each close as its change from the first in percent; nothing when the first is not above 0. */
export function rebase(points: readonly ChartPoint[]): ChartPoint[] {
  const first = points[0]?.close;
  if (first === undefined || !(first > 0)) return [];
  return points.map((p) => ({ t: p.t, close: (p.close / first - 1) * 100 }));
}

/** Two lists that agree (to 1e-8) at two or more shared times, the first close not 0. */
export function sameSeries(p: readonly ChartPoint[], r: readonly ChartPoint[]): boolean {
  if (p.length === 0 || p[0]!.close === 0) return false;
  const byTime = new Map(r.map((point) => [point.t, point.close]));
  let shared = 0;
  for (const point of p) {
    const other = byTime.get(point.t);
    if (other === undefined) continue;
    if (!(Math.abs(other - point.close) < 1e-8)) return false;
    shared += 1;
  }
  return shared >= 2;
}

export interface ChartSeries {
  absolute: ChartPoint[];
  percent: ChartPoint[];
  benchmarkPercent: ChartPoint[];
  mode: ChartMode;
  warning: string | null;
  tail: boolean;
  drawn: ChartPoint[];
  benchmark: ChartPoint[];
  intraday: boolean;
  baseline: number | null;
}

export function chartSeries(answer: ChartAnswerInput, item: ChartFigures, range: RangeKey, benchmarkOn: boolean): ChartSeries {
  const p = parsePoints(answer.points);
  const r = parsePoints(answer.raw_points);
  const b = parsePoints(answer.benchmark?.points);
  const normalized = answer.normalized === true;

  let absolute: ChartPoint[];
  let percent: ChartPoint[];
  if (normalized && !sameSeries(p, r)) {
    // The points already hold percentages: the prices come from the raw series.
    absolute = r.length > 0 ? r : p.filter((point) => point.raw !== undefined).map((point) => ({ t: point.t, close: point.raw! }));
    percent = p;
  } else {
    absolute = p;
    percent = rebase(p);
  }
  const benchmarkGiven = normalized && (b[0]?.close === 0 || (answer.benchmark?.points ?? []).some((point) => point.raw_close !== undefined));
  const benchmarkPercent = benchmarkGiven ? b : rebase(b);

  const mode: ChartMode = benchmarkOn && percent.length > 0 && benchmarkPercent.length > 0 ? 'percent' : 'absolute';
  const warning = benchmarkOn && mode === 'absolute' ? BENCHMARK_WARNING : null;

  const currency = (answer.currency ?? '').trim().toUpperCase();
  const last = absolute[absolute.length - 1];
  const tail =
    isShortRange(range) &&
    currency !== '' &&
    currency === item.priceCurrency.trim().toUpperCase() &&
    item.live &&
    item.price !== null &&
    Number.isFinite(item.price) &&
    item.priceTime !== null &&
    last !== undefined &&
    item.priceTime > last.t;
  const withTail = tail ? [...absolute, { t: item.priceTime!, close: item.price! }] : absolute;

  let drawn = withTail;
  if (mode === 'percent') {
    const rebased = withTail.length > 0 && withTail.length >= percent.length ? rebase(withTail) : [];
    drawn = rebased.length > 0 ? rebased : percent;
  }

  const intraday = typeof answer.interval === 'string' && answer.interval !== '' ? answer.interval !== 'day' : isShortRange(range);
  let baseline: number | null;
  if (mode === 'percent') baseline = 0;
  else if (range === 'd1' && finite(answer.prev_close) && answer.prev_close > 0) baseline = answer.prev_close;
  else baseline = drawn[0]?.close ?? null;

  return { absolute: withTail, percent, benchmarkPercent, mode, warning, tail, drawn, benchmark: mode === 'percent' ? benchmarkPercent : [], intraday, baseline };
}
