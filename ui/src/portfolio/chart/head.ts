// The texts around a chart: hero figures, source line, notes and the saved-history warning.
import { formatMoney, MINUS, MISSING } from '../../format/numbers';
import { formatRelativeAge } from '../../format/time';
import { groupedValue } from './geometry';
import type { ChartItem } from './item';
import { isShortRange, type RangeKey } from './series';

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'] as const;
const two = (n: number) => String(n).padStart(2, '0');
const shifted = (t: number) => new Date((t + 19_800) * 1000);

/** "10:00:00 IST". */
export function istTimeOfDay(t: number): string {
  const d = shifted(t);
  return `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())} IST`;
}

/** "02 Mar 2026 10:00" in India Standard Time. */
export function istDateTime(t: number): string {
  const d = shifted(t);
  return `${two(d.getUTCDate())} ${MONTHS[d.getUTCMonth()]} ${d.getUTCFullYear()} ${two(d.getUTCHours())}:${two(d.getUTCMinutes())}`;
}

export function heroPrice(item: ChartItem): string {
  if (item.price === null) return MISSING;
  return item.index ? groupedValue(item.price, 2) : formatMoney(item.price, item.priceCurrency);
}

/** "+12.50 pts today" for an index, "+₹180.00 today" for a holding; null without a usable change. */
export function dayDelta(item: ChartItem): string | null {
  const change = item.dayChange;
  const value = item.index ? item.price : item.marketValue ?? item.price;
  if (change === null || !(change > -100) || value === null) return null;
  const delta = value - value / (1 + change / 100);
  const sign = delta < 0 ? MINUS : '+';
  return item.index ? `${sign}${groupedValue(Math.abs(delta), 2)} pts today` : `${sign}${formatMoney(Math.abs(delta), item.priceCurrency)} today`;
}

function barsText(interval: unknown): string {
  if (interval === '5minute') return '5-minute bars';
  if (interval === '30minute') return '30-minute bars';
  if (interval === 'day' || interval === undefined || interval === null || interval === '') return 'daily bars';
  return `${String(interval)} bars`;
}

export interface SourceAnswer {
  provider?: unknown;
  ticker?: unknown;
  interval?: unknown;
  as_of?: number | undefined;
  cached?: boolean | undefined;
}

const textOf = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

/** "Source: KITE · INFY · 5-minute bars · updated 2m ago", with " · cached" where it applies. */
export function sourceLine(answer: SourceAnswer, item: ChartItem, range: RangeKey, nowMs: number): string {
  const provider = (textOf(answer.provider) ?? item.chartProvider ?? MISSING).toUpperCase();
  const ticker = textOf(answer.ticker) ?? item.chartTicker ?? item.symbol;
  let age = MISSING;
  if (typeof answer.as_of === 'number' && answer.as_of > 0) {
    const words = formatRelativeAge(answer.as_of, nowMs);
    age = words === 'just now' ? 'just now' : `${words} ago`;
  }
  const updated = age === MISSING ? `updated ${MISSING}` : `updated ${age}`;
  const cached = answer.cached === true && !(isShortRange(range) && item.live) ? ' · cached' : '';
  return `Source: ${provider} · ${ticker} · ${barsText(answer.interval)} · ${updated}${cached}`;
}

/** The FX note when the chart and the holding are quoted in different currencies. */
export function fxNote(answerCurrency: string | undefined, item: ChartItem): string | null {
  const quoted = (answerCurrency ?? '').trim().toUpperCase();
  const tracked = item.priceCurrency.trim().toUpperCase();
  if (!quoted || !tracked || quoted === tracked) return null;
  return `Chart quoted in ${quoted}; holding tracked in ${tracked}. Shapes move together; levels differ by FX.`;
}

export const CHART_DISCLAIMER = 'Research-only market context. Not investment advice.';
