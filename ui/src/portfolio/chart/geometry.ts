// Where a chart's lines, areas, grid and labels go, in one-decimal SVG coordinates.
import { halfEven } from '../../format/half-even';
import { MINUS } from '../../format/numbers';
import type { ChartMode, ChartPoint, RangeKey } from './series';

const LEFT = 12;
const TOP = 16;
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'] as const;
const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'] as const;
const IST_OFFSET_S = 19_800;

const one = (n: number): string => n.toFixed(1);
const two = (n: number): string => String(n).padStart(2, '0');

function ist(t: number) {
  const d = new Date((t + IST_OFFSET_S) * 1000);
  return { year: d.getUTCFullYear(), month: MONTHS[d.getUTCMonth()]!, day: two(d.getUTCDate()), weekday: WEEKDAYS[d.getUTCDay()]!, clock: `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}` };
}

/** Axis label of a point's time, in India Standard Time. */
export function timeLabel(t: number, intraday: boolean, range: RangeKey): string {
  const p = ist(t);
  if (!intraday) return `${p.day} ${p.month}`;
  return range === 'd1' ? p.clock : `${p.weekday} ${p.clock}`;
}

/** Tooltip time: "02 Mar 10:15" intraday, "02 Mar 2026" daily. */
export function hoverTimeLabel(t: number, intraday: boolean): string {
  const p = ist(t);
  return intraday ? `${p.day} ${p.month} ${p.clock}` : `${p.day} ${p.month} ${p.year}`;
}

/** Decimals of the value labels: enough to tell five grid lines apart over this range. */
export function labelDecimals(range: number): number {
  if (!(range > 0)) return 2;
  return Math.min(8, Math.max(0, Math.ceil(-Math.log10(range / 100))));
}

/** A value with the given decimals in Indian digit grouping. */
export function groupedValue(value: number, decimals: number): string {
  return new Intl.NumberFormat('en-IN', { minimumFractionDigits: decimals, maximumFractionDigits: decimals }).format(halfEven(value, decimals));
}

/** "+3%", "0%", "−2%". */
export function wholePercent(value: number): string {
  const rounded = Math.round(value);
  if (rounded === 0) return '0%';
  return `${rounded > 0 ? '+' : MINUS}${Math.abs(rounded)}%`;
}

export interface PlacedPoint {
  t: number;
  close: number;
  x: number;
  y: number;
}

export interface GridLine {
  y: number;
  label: string;
}

export interface TimeTick {
  x: number;
  label: string;
  anchor: 'start' | 'middle' | 'end';
}

export interface ChartGeometry {
  width: number;
  height: number;
  low: number;
  high: number;
  t0: number;
  t1: number;
  points: PlacedPoint[];
  segments: string[];
  areas: string[];
  benchmark: string | null;
  grid: GridLine[];
  prevClose: { y: number; label: string } | null;
  ticks: TimeTick[];
  colour: 'long' | 'short';
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[mid]! : (sorted[mid - 1]! + sorted[mid]!) / 2;
}

/** Splits an intraday series where a step is longer than 8 times the median step (overnight, weekends). */
export function splitAtGaps<T extends { t: number }>(points: readonly T[], intraday: boolean): T[][] {
  if (!intraday || points.length < 3) return points.length > 0 ? [[...points]] : [];
  const steps = points.slice(1).map((p, i) => p.t - points[i]!.t).filter((step) => step > 0);
  if (steps.length === 0) return [[...points]];
  const limit = 8 * median(steps);
  const segments: T[][] = [[points[0]!]];
  for (let i = 1; i < points.length; i++) {
    if (points[i]!.t - points[i - 1]!.t > limit) segments.push([]);
    segments[segments.length - 1]!.push(points[i]!);
  }
  return segments;
}

const pathOf = (points: readonly { x: number; y: number }[]): string => points.map((p, i) => `${i === 0 ? 'M' : 'L'}${one(p.x)} ${one(p.y)}`).join(' ');

export function chartGeometry(
  drawn: readonly ChartPoint[],
  benchmark: readonly ChartPoint[],
  width: number,
  height: number,
  mode: ChartMode,
  range: RangeKey,
  prevClose: number | null | undefined,
  intraday: boolean,
): ChartGeometry {
  const prev = range === 'd1' && typeof prevClose === 'number' && prevClose > 0 ? prevClose : null;
  const values = [...drawn.map((p) => p.close), ...benchmark.map((p) => p.close)];
  if (mode === 'percent') values.push(0);
  else if (prev !== null) values.push(prev);
  let low = 0;
  let high = 1;
  if (values.length > 0) {
    const lo = Math.min(...values);
    const hi = Math.max(...values);
    const pad = Math.max(0.06 * (hi - lo), 0.001 * Math.abs(hi), 0.01);
    low = lo - pad;
    high = hi + pad;
  }
  const t0 = drawn[0]?.t ?? benchmark[0]?.t ?? 0;
  const latest = Math.max(drawn[drawn.length - 1]?.t ?? t0, benchmark[benchmark.length - 1]?.t ?? t0);
  const t1 = Math.max(latest, t0 + 1);
  const x = (t: number) => LEFT + ((t - t0) / (t1 - t0)) * (width - 2 * LEFT);
  const y = (v: number) => TOP + ((high - v) / (high - low)) * (height - 40);
  const bottom = y(low);

  const points = drawn.map((p) => ({ t: p.t, close: p.close, x: x(p.t), y: y(p.close) }));
  const pieces = splitAtGaps(points, intraday);
  const segments = pieces.map(pathOf);
  const areas =
    mode === 'absolute'
      ? pieces.map((piece) => `${pathOf(piece)} L${one(piece[piece.length - 1]!.x)} ${one(bottom)} L${one(piece[0]!.x)} ${one(bottom)} Z`)
      : [];
  const benchmarkPath = benchmark.length > 0 ? pathOf(benchmark.map((p) => ({ x: x(p.t), y: y(p.close) }))) : null;

  const decimals = labelDecimals(high - low);
  const label = (v: number) => (mode === 'percent' ? wholePercent(v) : groupedValue(v, decimals));
  const grid = [0, 1, 2, 3, 4].map((k) => {
    const v = low + (k / 4) * (high - low);
    return { y: Number(one(y(v))), label: label(v) };
  });
  const prevLine = mode === 'absolute' && prev !== null ? { y: Number(one(y(prev))), label: `prev close ${groupedValue(prev, decimals)}` } : null;

  const ticks: TimeTick[] = [];
  if (points.length > 1) {
    const n = points.length;
    [0, 0.25, 0.5, 0.75, 1].forEach((k, i) => {
      const point = points[Math.round(k * (n - 1))]!;
      ticks.push({ x: Number(one(point.x)), label: timeLabel(point.t, intraday, range), anchor: i === 0 ? 'start' : i === 4 ? 'end' : 'middle' });
    });
  }

  const baseline = mode === 'percent' ? 0 : prev ?? drawn[0]?.close ?? null;
  const lastClose = drawn[drawn.length - 1]?.close;
  const colour = lastClose === undefined || baseline === null || lastClose >= baseline ? 'long' : 'short';

  return { width, height, low, high, t0, t1, points, segments, areas, benchmark: benchmarkPath, grid, prevClose: prevLine, ticks, colour };
}

export interface HoverPoint {
  index: number;
  point: PlacedPoint;
  /** The tooltip's left edge, kept inside the chart. */
  left: number;
}

/** The drawn point nearest in time to the pointer; on a tie the earlier one. */
export function hoverPoint(geometry: ChartGeometry, pointerX: number): HoverPoint | null {
  const { points, t0, t1, width } = geometry;
  if (points.length === 0) return null;
  const fraction = (pointerX - LEFT) / (width - 2 * LEFT);
  const t = Math.min(t1, Math.max(t0, t0 + fraction * (t1 - t0)));
  let index = 0;
  for (let i = 1; i < points.length; i++) {
    if (Math.abs(points[i]!.t - t) < Math.abs(points[index]!.t - t)) index = i;
  }
  const left = Math.min(Math.max(pointerX + 12, 8), width - 190);
  return { index, point: points[index]!, left };
}

/** "<n> points, up from <first> to <last>", or "no data". */
export function chartDescription(drawn: readonly ChartPoint[]): string {
  if (drawn.length === 0) return 'no data';
  const first = drawn[0]!.close;
  const last = drawn[drawn.length - 1]!.close;
  return `${drawn.length} points, ${last < first ? 'down' : 'up'} from ${groupedValue(first, 2)} to ${groupedValue(last, 2)}`;
}
