// How a turn answer's data points and citations are shown. Everything here
// becomes text nodes; addresses open only through the host.

export interface DataPointLike {
  readonly field?: unknown;
  readonly value?: unknown;
  readonly unit?: unknown;
  readonly subject?: unknown;
  readonly source?: unknown;
  readonly freshness?: unknown;
}

export interface SourceLine {
  readonly text: string;
  readonly freshness: string;
  readonly source: string;
}

const FRESHNESS_WORDS: Readonly<Record<string, string>> = {
  realtime: 'live',
  delayed: 'delayed',
  last_close: 'last close',
  cached: 'cached',
  stale: 'stale',
};

const asText = (value: unknown) => (typeof value === 'string' ? value : '');

export function freshnessWord(freshness: unknown): string {
  return typeof freshness === 'string' && Object.prototype.hasOwnProperty.call(FRESHNESS_WORDS, freshness)
    ? (FRESHNESS_WORDS[freshness] as string)
    : 'unavailable';
}

/** The first four data points as "<subject> <field> <value> <unit>". */
export function sourceLines(points: readonly DataPointLike[]): SourceLine[] {
  return points.slice(0, 4).map((point) => {
    const field = asText(point.field);
    const value = point.value === null || point.value === undefined ? '—' : String(point.value);
    const text = [asText(point.subject), field === 'last_price' ? '' : field, value, asText(point.unit)]
      .join(' ')
      .replace(/ +/g, ' ')
      .trim();
    return { text, freshness: freshnessWord(point.freshness), source: asText(point.source) };
  });
}

export interface CitationLike {
  readonly url?: unknown;
  readonly title?: unknown;
  readonly receipt_id?: unknown;
}

export type CitationView = { readonly kind: 'link'; readonly url: string; readonly label: string } | { readonly kind: 'text'; readonly label: string };

function webAddress(url: unknown): string | null {
  if (typeof url !== 'string') return null;
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

export function citationView(citation: CitationLike, index: number): CitationView {
  const title = asText(citation.title);
  const url = webAddress(citation.url);
  if (url !== null) return { kind: 'link', url, label: title !== '' ? title : 'Open source' };
  if (title !== '') return { kind: 'text', label: title };
  const receipt = citation.receipt_id;
  const id = (typeof receipt === 'string' && receipt !== '') || typeof receipt === 'number' ? String(receipt) : String(index + 1);
  return { kind: 'text', label: `Evidence ${id}` };
}
