// The trading-activity list without React: paging, duplicate ids, grouping by the Indian trading date, row texts.
import { formatMoney, MINUS, MISSING } from '../format/numbers';
import { toMillis } from '../format/time';
import type { Transaction } from '../ops/schemas/portfolio';
import { quantityText } from './model';

export const ACTIVITY_PAGE = 100;

/** A transaction as read here: every field may be missing. */
export type Trade = Partial<Transaction>;

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'] as const;
const IST_OFFSET_MS = 19_800_000;

/** A page as long as the limit may have more behind it. */
export function hasMorePages(page: readonly Trade[]): boolean {
  return page.length >= ACTIVITY_PAGE;
}

const idText = (t: Trade): string | null => (t.id === undefined || t.id === null ? null : String(t.id));

/** The older page appended, without the transactions already listed. */
export function appendOlder<T extends Trade>(list: readonly T[], page: readonly T[]): T[] {
  const seen = new Set(list.map(idText).filter((id): id is string => id !== null));
  const added = page.filter((t) => {
    const id = idText(t);
    if (id === null) return true;
    if (seen.has(id)) return false;
    seen.add(id);
    return true;
  });
  return [...list, ...added];
}

/** The trade time in ms, or null. */
export function tradeMs(t: Trade): number | null {
  const time = typeof t.executed_ts === 'number' && t.executed_ts > 0 ? t.executed_ts : t.ts;
  return typeof time === 'number' && Number.isFinite(time) && time > 0 ? toMillis(time) : null;
}

/** "3 Mar 2026" for the date in India Standard Time: trades belong to the exchange's day, wherever the computer is. */
export function istDateTitle(ms: number): string {
  const d = new Date(ms + IST_OFFSET_MS);
  return `${d.getUTCDate()} ${MONTHS[d.getUTCMonth()]} ${d.getUTCFullYear()}`;
}

export interface ActivityGroup<T extends Trade = Trade> {
  title: string;
  transactions: T[];
}

/** Groups by trading date, newest group first by its first transaction; rows keep the answer's order. */
export function groupActivity<T extends Trade>(list: readonly T[]): ActivityGroup<T>[] {
  const groups = new Map<string, { first: number; transactions: T[] }>();
  for (const t of list) {
    const ms = tradeMs(t);
    const title = ms === null ? MISSING : istDateTitle(ms);
    const group = groups.get(title);
    if (group) group.transactions.push(t);
    else groups.set(title, { first: ms ?? Number.NEGATIVE_INFINITY, transactions: [t] });
  }
  return [...groups.entries()]
    .map(([title, group], order) => ({ title, first: group.first, order, transactions: group.transactions }))
    .sort((a, b) => (b.first === a.first ? a.order - b.order : b.first > a.first ? 1 : -1))
    .map(({ title, transactions }) => ({ title, transactions }));
}

export const isBuy = (t: Trade): boolean => (t.side ?? '').toLowerCase() === 'buy';

/** "+10.00 @ ₹1,500.00" for a buy, "−10.00 @ …" otherwise. */
export function tradeText(t: Trade): string {
  return `${isBuy(t) ? '+' : MINUS}${quantityText(typeof t.qty === 'number' ? Math.abs(t.qty) : t.qty)} @ ${formatMoney(t.price, t.currency || 'INR')}`;
}

/** "KITE · NSE". */
export function placeText(t: Trade): string {
  const venue = t.venue ? t.venue.toUpperCase() : MISSING;
  return `${venue} · ${t.exchange ?? ''}`;
}

/** Every broker venue but the manual book, in order. */
export function syncVenues(venues: readonly string[]): string[] {
  return venues.filter((venue) => venue !== 'manual');
}
