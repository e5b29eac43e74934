// Offerings as the side column lists them: search and current-issue
// candidates, the payload `ipo.open` takes, and saved offerings.
import { isOfficiallyVerified } from './official-links';
import { type Loose, readFlag, readText, readTextList } from './readers';

export interface IpoCandidate {
  id: string;
  offeringId: string | null;
  offeringKey: string | null;
  name: string;
  officialSourceUrl: string | null;
  cin: string | null;
  board: string | null;
  exchanges: string[];
  status: string | null;
  openDate: string | null;
  closeDate: string | null;
  listingDate: string | null;
  latestOfficialDocument: string | null;
  matchReasons: string[];
  officiallyVerified: boolean;
  symbol: string | null;
  priceBand: string | null;
  issueSize: string | null;
}

const UNKNOWN_ISSUER = 'Unknown issuer';

function exchangesOf(r: Loose, listKeys: readonly string[]): string[] {
  for (const key of listKeys) {
    const list = readTextList(r, key);
    if (list) return list;
  }
  const joined = readText(r, ['exchange_segment']);
  return joined === null ? [] : joined.split(',').map((e) => e.trim()).filter((e) => e !== '');
}

export function normaliseCandidate(r: Loose): IpoCandidate {
  const offeringId = readText(r, ['offering_id', 'id'], true);
  const offeringKey = readText(r, ['offering_key'], true);
  const name = readText(r, ['canonical_name', 'name', 'display_name', 'legal_name']) ?? UNKNOWN_ISSUER;
  const officialSourceUrl = readText(r, ['official_source_url', 'source_url', 'official_url'], true);
  const reasons = readTextList(r, 'match_reasons');
  const matchReasons =
    reasons ?? [readText(r, ['match_type']), readText(r, ['research_note'])].filter((t): t is string => t !== null);
  return {
    id: offeringId ?? offeringKey ?? officialSourceUrl ?? name,
    offeringId,
    offeringKey,
    name,
    officialSourceUrl,
    cin: readText(r, ['cin']),
    board: readText(r, ['board', 'issue_type']),
    exchanges: exchangesOf(r, ['exchanges']),
    status: readText(r, ['status', 'lifecycle']),
    openDate: readText(r, ['open_date']),
    closeDate: readText(r, ['close_date']),
    listingDate: readText(r, ['listing_date']),
    latestOfficialDocument: readText(r, ['latest_official_document']),
    matchReasons,
    officiallyVerified: isOfficiallyVerified(
      readFlag(r, ['officially_verified', 'verified_official', 'verified']),
      officialSourceUrl,
    ),
    symbol: readText(r, ['symbol'], true),
    priceBand: readText(r, ['price_band'], true),
    issueSize: readText(r, ['issue_size'], true),
  };
}

/** What `ipo.open` gets for a listed candidate; `name`, `exchange_segment` and `match_reasons` always go. */
export function candidatePayload(c: IpoCandidate): Record<string, unknown> {
  const optional: Record<string, unknown> = {
    offering_id: c.offeringId,
    offering_key: c.offeringKey,
    cin: c.cin,
    issue_type: c.board,
    lifecycle: c.status,
    open_date: c.openDate,
    close_date: c.closeDate,
    listing_date: c.listingDate,
    official_url: c.officialSourceUrl,
    latest_official_document: c.latestOfficialDocument,
    verified: c.officiallyVerified,
  };
  const payload: Record<string, unknown> = {
    name: c.name,
    exchange_segment: c.exchanges.join(', '),
    match_reasons: c.matchReasons,
  };
  for (const [key, value] of Object.entries(optional)) if (value !== null) payload[key] = value;
  return payload;
}

export interface SavedOffering {
  id: string;
  name: string;
  legalName: string | null;
  cin: string | null;
  board: string | null;
  exchanges: string[];
  status: string | null;
  openDate: string | null;
  closeDate: string | null;
  listingDate: string | null;
  officialSourceUrl: string | null;
}

export function normaliseSavedOffering(r: Loose): SavedOffering {
  const name = readText(r, ['name', 'display_name', 'issuer_name', 'legal_name']) ?? UNKNOWN_ISSUER;
  return {
    id: readText(r, ['offering_id', 'id', 'offering_key']) ?? name,
    name,
    legalName: readText(r, ['legal_name']),
    cin: readText(r, ['cin']),
    board: readText(r, ['board', 'issue_type']),
    exchanges: exchangesOf(r, ['exchanges', 'proposed_exchanges']),
    status: readText(r, ['status', 'lifecycle']),
    openDate: readText(r, ['open_date', 'issue_open_date']),
    closeDate: readText(r, ['close_date', 'issue_close_date']),
    listingDate: readText(r, ['listing_date']),
    officialSourceUrl: readText(r, ['official_source_url', 'source_url', 'official_url'], true),
  };
}

/** The saved list: entries of `offerings` whose `saved` is not false. */
export function savedOfferings(offerings: unknown): SavedOffering[] {
  if (!Array.isArray(offerings)) return [];
  return offerings
    .filter((o): o is Loose => typeof o === 'object' && o !== null && !Array.isArray(o))
    .filter((o) => o['saved'] !== false)
    .map(normaliseSavedOffering);
}
