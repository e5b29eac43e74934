/** The vendor's website, home of the privacy and terms pages. */
export const VENDOR_SITE = 'https://corvane.app';
export const PRIVACY_URL = `${VENDOR_SITE}/privacy`;
export const TERMS_URL = `${VENDOR_SITE}/terms`;
export const RISK_URL = `${VENDOR_SITE}/risk`;
/** The vendor's mail addresses: general questions and bug reports, both read by a person. */
export const CONTACT_EMAIL = 'hello@corvane.app';
export const BUG_EMAIL = 'bugs@corvane.app';
/** Where a Gemini API key is made, and how such keys begin. */
export const GEMINI_KEY_URL = 'https://aistudio.google.com/apikey';
export const GEMINI_KEY_PREFIX = 'AIza';
