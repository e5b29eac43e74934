// The base URL of a local model server: it must stay on this computer.
const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]', '::1']);

/**
 * The trimmed address without one trailing "/", or undefined when it is not
 * an http(s) address on a loopback host, or carries credentials, a query or
 * a fragment (an empty "?" or "#" counts: the core appends paths to it).
 */
export function loopbackBaseURL(text: string): string | undefined {
  const trimmed = text.trim();
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return undefined;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return undefined;
  if (url.username !== '' || url.password !== '') return undefined;
  if (url.search !== '' || url.hash !== '' || trimmed.includes('?') || trimmed.includes('#')) return undefined;
  if (!LOOPBACK_HOSTS.has(url.hostname.toLowerCase())) return undefined;
  return trimmed.endsWith('/') ? trimmed.slice(0, -1) : trimmed;
}
