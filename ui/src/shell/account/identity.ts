// Who the account footer (and the settings frame) says is signed in.

/** The relay addresses of Sign in with Apple hide the person's own name. */
const APPLE_RELAY_DOMAIN = 'privaterelay.appleid.com';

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
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1).toLowerCase())
    .join(' ');
}

/** The first letters of the first two words, or "?". */
export function initials(name: string): string {
  const letters = name
    .split(' ')
    .filter((word) => word !== '')
    .slice(0, 2)
    .map((word) => word.charAt(0).toUpperCase())
    .join('');
  return letters === '' ? '?' : letters;
}

export function providerLabel(provider: string): string {
  if (provider === 'google') return 'Google';
  if (provider === 'apple') return 'Apple';
  if (provider === 'email') return 'Email';
  return 'Account';
}
