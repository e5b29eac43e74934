// Which IPO addresses may become links, and when an offering counts as
// verified against an official source.

/** The regulator's and the two national exchanges' sites. */
export const OFFICIAL_DOMAINS = ['sebi.gov.in', 'bseindia.com', 'nseindia.com'] as const;

function parse(address: string | null | undefined): URL | null {
  if (!address) return null;
  try {
    return new URL(address.trim());
  } catch {
    return null;
  }
}

/** The https address as written, or null: no http upgrade, a host, and no user name or password. */
export function officialLink(address: string | null | undefined): string | null {
  const url = parse(address);
  if (!url || url.protocol !== 'https:' || url.hostname === '') return null;
  if (url.username !== '' || url.password !== '') return null;
  return url.href;
}

export function isOfficialHost(host: string): boolean {
  let h = host.toLowerCase();
  while (h.endsWith('.')) h = h.slice(0, -1);
  return OFFICIAL_DOMAINS.some((d) => h === d || h.endsWith('.' + d));
}

/** The verified flag when stated, else whether the official address lies on an official domain. */
export function isOfficiallyVerified(flag: boolean | null, officialUrl: string | null): boolean {
  if (flag !== null) return flag;
  const url = parse(officialUrl);
  return url !== null && (url.protocol === 'https:' || url.protocol === 'http:') && isOfficialHost(url.hostname);
}
