// Texts of the sign-in screen that its logic decides.
export type Method = 'google' | 'apple' | 'device';
export type SignInProvider = 'google' | 'apple';

export const BROWSER_LIMIT_MS = 180_000;
export const DEVICE_LIMIT_MS = 610_000;
export const TIMEOUT_TEXT = 'Sign-in timed out — the browser never returned.';
export const CANCEL_TEXT = 'Sign-in cancelled.';
export const FAILED_TEXT = 'Sign-in failed. Try again.';
export const NOT_SAVED_TEXT = 'The sign-in session was not saved. Try again.';
export const GOOGLE_PREFIX = "Google sign-in didn't complete:";
export const APPLE_PREFIX = "Apple sign-in didn't complete:";
export const WAIT_DEVICE = 'Waiting for the other device…';
export const WAIT_BROWSER = 'Finish signing in with your browser, then come back.';
export const BROWSER_NOT_OPENED_EVENT = 'oauth://browser_not_opened';
export const BROWSER_NOT_OPENED_TEXT = 'Your browser could not be opened. Copy the sign-in link and open it in any browser:';
export const WAIT_CORE = 'Starting the research core…';
export const SIGNING_OUT_TEXT = 'Signing out and stopping the research core…';
export const SIGNED_UP_HINT = 'Just signed up? Check your email for a confirmation link.';
export const EMAIL_DEFAULT_LINE =
  'New here? Pick a password of 8 to 72 characters and choose Sign up. We email you a link to confirm the address.';

/** A failure as shown: the provider's prefix and the detail, unless the detail already carries a prefix. */
export function failureText(provider: SignInProvider, detail: string | undefined): string {
  const text = detail === undefined || detail === '' ? FAILED_TEXT : detail;
  if (text.startsWith(GOOGLE_PREFIX) || text.startsWith(APPLE_PREFIX)) return text;
  return `${provider === 'apple' ? APPLE_PREFIX : GOOGLE_PREFIX} ${text}`;
}

/** The device code's spoken label: "Code A B C D - E F G H". */
export const codeLabel = (code: string): string => `Code ${[...code].join(' ')}`;

/** The verification address as shown: without its leading "https://". */
export const shownAddress = (uri: string): string => (uri.startsWith('https://') ? uri.slice('https://'.length) : uri);
