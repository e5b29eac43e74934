/** The vendor's website, home of the privacy and terms pages. */
export const VENDOR_SITE = 'https://corvane.app';
export const PRIVACY_URL = `${VENDOR_SITE}/privacy`;
export const TERMS_URL = `${VENDOR_SITE}/terms`;
