// The evidence form's "As of": a local date and time typed at minute
// precision, sent with the computer's offset. The validator is pure: shape
// first, then a round trip through the calendar in the local zone, so a day
// that does not exist (30 February) or a time skipped by a clock change is
// refused rather than silently moved.

const SHAPE = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?$/;

const pad = (value: number, width = 2) => String(value).padStart(width, '0');

/** The typed local date-time as a moment, or null when it is not one. */
export function parseAsOf(text: string): Date | null {
  const match = SHAPE.exec(text);
  if (!match) return null;
  const number = (index: number) => Number(match[index] ?? '0');
  const parts = [number(1), number(2) - 1, number(3), number(4), number(5), number(6), Number((match[7] ?? '').padEnd(3, '0'))];
  const [year, month, day, hour, minute, second, milliseconds] = parts as [number, number, number, number, number, number, number];
  const date = new Date(year, month, day, hour, minute, second, milliseconds);
  const back = [date.getFullYear(), date.getMonth(), date.getDate(), date.getHours(), date.getMinutes(), date.getSeconds(), date.getMilliseconds()];
  return back.every((value, index) => value === parts[index]) ? date : null;
}

/** "±HH:MM" of the computer's zone at that moment. */
export function zoneOffset(date: Date): string {
  const east = -date.getTimezoneOffset();
  const sign = east < 0 ? '-' : '+';
  const minutes = Math.abs(east);
  return `${sign}${pad(Math.floor(minutes / 60))}:${pad(minutes % 60)}`;
}

/** Local year-month-day "T" hours:minutes:seconds and the offset: what the core receives. */
export function asOfForCore(date: Date): string {
  const day = `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
  return `${day}T${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}${zoneOffset(date)}`;
}

/** The typed text as the core receives it, or null when it is refused. */
export function asOfText(typed: string): string | null {
  const date = parseAsOf(typed.trim());
  return date ? asOfForCore(date) : null;
}

/** The field's starting value: now, in local time, to the minute. */
export function asOfFieldValue(now: Date): string {
  return `${pad(now.getFullYear(), 4)}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}T${pad(now.getHours())}:${pad(now.getMinutes())}`;
}
