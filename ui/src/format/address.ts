// Addresses of stories, images and receipts, as the news and the market
// report show them.

/**
 * The one address rule of stories, images and receipts: an absolute address,
 * http raised to https, then https with a host and no user name or password.
 */
export function normaliseAddress(text: unknown): string | null {
  if (typeof text !== 'string' || text.trim() === '') return null;
  let url: URL;
  try {
    url = new URL(text.trim());
  } catch {
    return null;
  }
  if (url.protocol === 'http:') {
    // The URL setter refuses to switch between special schemes only for file:.
    url = new URL(`https:${url.href.slice('http:'.length)}`);
  }
  if (url.protocol !== 'https:' || url.hostname === '' || url.username !== '' || url.password !== '') return null;
  return url.href;
}
