// Who the account footer (and the settings frame) says is signed in.
// Names work on code points, so a letter outside the basic plane is never split.

/** The relay addresses of Sign in with Apple hide the person's own name. */
const APPLE_RELAY_DOMAIN = 'privaterelay.appleid.com';

const capitalised = (word: string): string => {
  const [first = '', ...rest] = Array.from(word);
  return first.toLocaleUpperCase('en') + rest.join('').toLocaleLowerCase('en');
};

/** The chosen display name, else one derived from the e-mail's local part. */
export function displayName(email: string, override: string | null): string {
  if (override !== null) return override;
  const at = email.indexOf('@');
  const local = at < 0 ? email : email.slice(0, at);
  const domain = at < 0 ? '' : email.slice(at + 1).toLowerCase();
  if (local === '' || domain === APPLE_RELAY_DOMAIN) return 'Operator';
  return local
    .replace(/[._-]/g, ' ')
    .split(' ')
    .filter((word) => word !== '')
    .map(capitalised)
    .join(' ');
}

/** The first letters of the first two words, or "?". */
export function initials(name: string): string {
  const letters = name
    .split(' ')
    .filter((word) => word !== '')
    .slice(0, 2)
    .map((word) => (Array.from(word)[0] ?? '').toLocaleUpperCase('en'))
    .join('');
  return letters === '' ? '?' : letters;
}

export function providerLabel(provider: string): string {
  if (provider === 'google') return 'Google';
  if (provider === 'apple') return 'Apple';
  if (provider === 'email') return 'Email';
  return 'Account';
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
// Signed too, so a negative count reads as no date rather than through Date.parse's guesses.
const UNIX_SECONDS = /^[+-]?\d+(\.\d+)?$/;
const CALENDAR_DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The moment a stored date stands for, in milliseconds, or undefined. */
function dateMillis(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value * 1000 : undefined;
  if (typeof value !== 'string') return undefined;
  const text = value.trim();
  if (text === '') return undefined;
  if (UNIX_SECONDS.test(text)) return Number(text) * 1000;
  const day = CALENDAR_DAY.exec(text);
  // A bare calendar day is that day here, not midnight UTC as Date.parse reads it.
  if (day) return new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3])).getTime();
  return Date.parse(text);
}

/** "31 Dec 2025" in local time; "—" for no value or one that is not a positive time. */
export function dateLabel(value: unknown): string {
  const millis = dateMillis(value);
  if (millis === undefined || !Number.isFinite(millis) || millis <= 0) return '—';
  const date = new Date(millis);
  if (Number.isNaN(date.getTime())) return '—';
  return `${date.getDate()} ${MONTHS[date.getMonth()]} ${date.getFullYear()}`;
}
