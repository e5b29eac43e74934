// The address rule of links inside text the core or a model wrote: only a
// public https address (http is upgraded) may become a link. The host checks
// again before it opens anything; this keeps refused addresses from ever
// looking clickable.

type Octets = readonly number[];

/** IPv4 ranges outside the public Internet, as the host judges them. */
export function isNonPublicV4(o: Octets): boolean {
  const [a = 0, b = 0, c = 0] = o;
  return (
    a === 0 ||
    a === 10 ||
    (a === 100 && b >= 64 && b <= 127) ||
    a === 127 ||
    (a === 169 && b === 254) ||
    (a === 172 && b >= 16 && b <= 31) ||
    (a === 192 && b === 0 && c === 2) ||
    (a === 192 && b === 168) ||
    (a === 198 && (b === 18 || b === 19)) ||
    (a === 198 && b === 51 && c === 100) ||
    (a === 203 && b === 0 && c === 113) ||
    a >= 224
  );
}

const zeros = (o: Octets, from: number, to: number) => o.slice(from, to).every((x) => x === 0);
const group = (o: Octets, index: number) => ((o[2 * index] ?? 0) << 8) | (o[2 * index + 1] ?? 0);

/** IPv6 judged as the host does: embedded IPv4 first, then the local and reserved ranges. */
export function isNonPublicV6(o: Octets): boolean {
  if (zeros(o, 0, 10) && o[10] === 0xff && o[11] === 0xff) return isNonPublicV4(o.slice(12));
  if (group(o, 0) === 0x64 && group(o, 1) === 0xff9b && zeros(o, 4, 12)) return isNonPublicV4(o.slice(12));
  if (group(o, 0) === 0x2002 && isNonPublicV4(o.slice(2, 6))) return true;
  if (zeros(o, 0, 15) && (o[15] === 0 || o[15] === 1)) return true;
  if (o[0] === 0xff) return true;
  if ((group(o, 0) & 0xfe00) === 0xfc00) return true;
  if ((group(o, 0) & 0xffc0) === 0xfe80) return true;
  return false;
}

/** Dotted-decimal IPv4 text as four octets, or null. */
export function parseIPv4(text: string): number[] | null {
  const parts = text.split('.');
  if (parts.length !== 4 || !parts.every((p) => /^\d{1,3}$/.test(p))) return null;
  const octets = parts.map(Number);
  return octets.every((x) => x <= 255) ? octets : null;
}

/** IPv6 text (with "::" and an optional dotted IPv4 tail) as sixteen octets, or null. */
export function parseIPv6(text: string): number[] | null {
  let body = text;
  let tail: number[] = [];
  const lastColon = body.lastIndexOf(':');
  if (lastColon < 0) return null;
  const last = body.slice(lastColon + 1);
  if (last.includes('.')) {
    const v4 = parseIPv4(last);
    if (!v4) return null;
    tail = v4;
    body = body.slice(0, lastColon + 1);
    if (!body.endsWith('::')) body = body.slice(0, -1);
  }
  const halves = body.split('::');
  if (halves.length > 2) return null;
  const read = (part: string) => (part === '' ? [] : part.split(':'));
  const wanted = tail.length ? 6 : 8;
  let groups: string[];
  if (halves.length === 2) {
    const head = read(halves[0] ?? '');
    const rest = read(halves[1] ?? '');
    const missing = wanted - head.length - rest.length;
    if (missing < 0) return null;
    groups = [...head, ...Array<string>(missing).fill('0'), ...rest];
  } else {
    groups = read(body);
  }
  if (groups.length !== wanted || !groups.every((g) => /^[0-9a-f]{1,4}$/i.test(g))) return null;
  const octets: number[] = [];
  for (const g of groups) {
    const value = parseInt(g, 16);
    octets.push(value >> 8, value & 0xff);
  }
  return [...octets, ...tail];
}

/** Whether a URL host (as the WHATWG parser leaves it) may be linked to. */
function isPrivateHost(rawHost: string): boolean {
  let host = rawHost.toLowerCase();
  if (host.startsWith('[') && host.endsWith(']')) host = host.slice(1, -1);
  while (host.endsWith('.')) host = host.slice(0, -1);
  if (host === '' || host === 'localhost' || host.endsWith('.localhost') || host.endsWith('.local')) return true;
  if (host === '0.0.0.0' || /^\d+$/.test(host)) return true;
  const v4 = parseIPv4(host);
  if (v4) return isNonPublicV4(v4);
  if (host.includes(':')) {
    const v6 = parseIPv6(host);
    return v6 === null || isNonPublicV6(v6);
  }
  return false;
}

/** The address as a public https URL text, or null when it may not become a link. */
export function publicHttpsLink(address: string): string | null {
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  if (url.username !== '' || url.password !== '') return null;
  if (isPrivateHost(url.hostname)) return null;
  if (url.protocol === 'http:') url.protocol = 'https:';
  return url.protocol === 'https:' ? url.href : null;
}
