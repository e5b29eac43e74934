import { MISSING } from './numbers';

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'] as const;
const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'] as const;
const IST_OFFSET_MS = 19_800_000; // India keeps +05:30 all year
const DAY_MS = 86_400_000;

const two = (n: number) => String(n).padStart(2, '0');

/** Times above 10^12 are milliseconds, others seconds. */
export function toMillis(time: number): number {
  return time > 1e12 ? time : time * 1000;
}

/** Whole seconds between two instants in ms, as m:ss. */
export function formatElapsed(startMs: number, endMs: number): string {
  const seconds = Math.max(0, Math.floor((endMs - startMs) / 1000));
  return `${Math.floor(seconds / 60)}:${two(seconds % 60)}`;
}

/** Local time of Unix seconds: "5 Nov 2025 at 3:04 PM". */
export function formatDateTime(unixSeconds: number | null | undefined): string {
  if (typeof unixSeconds !== 'number' || !Number.isFinite(unixSeconds)) return MISSING;
  const date = new Date(unixSeconds * 1000);
  const hour = date.getHours();
  return `${date.getDate()} ${MONTHS[date.getMonth()]} ${date.getFullYear()} at ${hour % 12 || 12}:${two(date.getMinutes())} ${hour < 12 ? 'AM' : 'PM'}`;
}

/** "just now", "5m", "3h", "2d"; times above 10^12 are read as ms. */
export function formatRelativeAge(time: number | null | undefined, nowMs: number = Date.now()): string {
  if (typeof time !== 'number' || !(time > 0)) return MISSING;
  const age = Math.max(0, nowMs / 1000 - toMillis(time) / 1000);
  if (age < 60) return 'just now';
  if (age < 3600) return `${Math.floor(age / 60)}m`;
  if (age < 86_400) return `${Math.floor(age / 3600)}h`;
  return `${Math.floor(age / 86_400)}d`;
}

interface IstParts {
  year: number;
  month: number;
  day: number;
  weekday: number;
  hour: number;
  minute: number;
  second: number;
}

function istParts(ms: number): IstParts {
  const shifted = new Date(ms + IST_OFFSET_MS);
  return {
    year: shifted.getUTCFullYear(),
    month: shifted.getUTCMonth(),
    day: shifted.getUTCDate(),
    weekday: shifted.getUTCDay(),
    hour: shifted.getUTCHours(),
    minute: shifted.getUTCMinutes(),
    second: shifted.getUTCSeconds(),
  };
}

/** The date in India Standard Time as YYYY-MM-DD. */
export function istDayKey(ms: number): string {
  const p = istParts(ms);
  return `${p.year}-${two(p.month + 1)}-${two(p.day)}`;
}

/** "Today", "Yesterday", else "Wed 5 Nov 2025", all in India Standard Time. */
export function istDayLabel(ms: number, nowMs: number = Date.now()): string {
  const key = istDayKey(ms);
  if (key === istDayKey(nowMs)) return 'Today';
  if (key === istDayKey(nowMs - DAY_MS)) return 'Yesterday';
  const p = istParts(ms);
  return `${WEEKDAYS[p.weekday]} ${p.day} ${MONTHS[p.month]} ${p.year}`;
}

/** "14:03:09 IST" today, else "05 Nov 14:03 IST". */
export function istClockLabel(ms: number, nowMs: number = Date.now()): string {
  const p = istParts(ms);
  if (istDayKey(ms) === istDayKey(nowMs)) return `${two(p.hour)}:${two(p.minute)}:${two(p.second)} IST`;
  return `${two(p.day)} ${MONTHS[p.month]} ${two(p.hour)}:${two(p.minute)} IST`;
}

/** The clock label and how long ago: "14:03:09 IST · 5m ago". */
export function istStampLabel(time: number | null | undefined, nowMs: number = Date.now()): string {
  if (typeof time !== 'number' || !(time > 0)) return MISSING;
  const ms = toMillis(time);
  const age = formatRelativeAge(ms, nowMs);
  return `${istClockLabel(ms, nowMs)} · ${age === 'just now' ? age : `${age} ago`}`;
}
