// The market index cards and tape without React: level, move in points, session line and spoken labels.
import { MINUS, MISSING } from '../format/numbers';
import type { IndexQuote } from '../ops/schemas/portfolio';
import { groupedValue } from './chart/geometry';
import { istTimeOfDay } from './chart/head';
import { marketOpen } from './model';

const finite = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

export interface IndexView {
  label: string;
  level: number | null;
  change: number | null;
  points: number | null;
  prevClose: number | null;
}

export function indexView(index: IndexQuote): IndexView {
  const level = finite(index.price) ?? finite(index.value);
  const change = finite(index.day_change_pct) ?? finite(index.change_pct);
  const prevClose = finite(index.prev_close);
  const points = level !== null && prevClose !== null && prevClose > 0 ? level - prevClose : null;
  return { label: index.label || index.spec || 'Index', level, change, points, prevClose: prevClose !== null && prevClose > 0 ? prevClose : null };
}

const signed = (value: number, decimals: number) => `${value < 0 ? MINUS : '+'}${groupedValue(Math.abs(value), decimals)}`;

/** The move shown on a card: "▲ +110.00 (+0.50%)", "day move pending", or "—" without a level. */
export function moveText(view: IndexView): string {
  if (view.points !== null && view.change !== null) return `${view.points < 0 ? '▼' : '▲'} ${signed(view.points, 2)} (${signed(view.change, 2)}%)`;
  return view.level === null ? MISSING : 'day move pending';
}

/** "NIFTY 50, 22,110.00, up 110.00 points, +0.50%". */
export function indexLabel(view: IndexView): string {
  const parts = [view.label, view.level === null ? 'no value' : groupedValue(view.level, 2)];
  if (view.points !== null && view.change !== null) {
    parts.push(`${view.points < 0 ? 'down' : 'up'} ${groupedValue(Math.abs(view.points), 2)} points`);
    parts.push(`${signed(view.change, 2)}%`);
  }
  return parts.join(', ');
}

export interface SessionLine {
  open: boolean;
  time: string;
}

/** The market-hours flag and the latest index time of day, or "—". */
export function sessionLine(indices: readonly IndexQuote[], nowMs: number): SessionLine {
  let latest: number | null = null;
  for (const index of indices) {
    const raw = finite(index.as_of) ?? finite(index.ts);
    if (raw === null || !(raw > 0)) continue;
    const seconds = raw > 1e12 ? raw / 1000 : raw;
    if (latest === null || seconds > latest) latest = seconds;
  }
  return { open: marketOpen(nowMs), time: latest === null ? MISSING : istTimeOfDay(latest) };
}
