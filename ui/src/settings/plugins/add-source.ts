// The add-source form: its defaults, the daily budget's bounds, and the
// preview body the host is sent.
import { DATA_KINDS, type DataKind } from './plugins';

const KIND_FIELDS: Readonly<Record<DataKind, readonly string[]>> = {
  fundamentals: ['period', 'statement', 'metric', 'value', 'unit', 'currency'],
  prices: ['date', 'open', 'high', 'low', 'close', 'volume', 'currency'],
  news: ['title', 'url', 'published_at', 'summary', 'source'],
  filings: ['text', 'title', 'as_of'],
  transcripts: ['text', 'title', 'as_of'],
  macro: ['series', 'value', 'unit', 'as_of'],
};

export const isDataKind = (kind: string): kind is DataKind => (DATA_KINDS as readonly string[]).includes(kind);

/** The mapping editor's starting text for a kind. */
export function defaultMapping(kind: DataKind): string {
  const fields = Object.fromEntries(KIND_FIELDS[kind].map((field) => [field, field]));
  return JSON.stringify({ constants: {}, fields, items_path: '' }, null, 2);
}

/** The typed budget kept within 1 to 1000; anything not a number is 1. */
export function clampBudget(typed: string): number {
  const value = Number(typed);
  if (typed.trim() === '' || !Number.isFinite(value)) return 1;
  return Math.min(1000, Math.max(1, Math.round(value)));
}

export type Transport = 'openapi' | 'mcp';
export type AuthType = 'none' | 'header' | 'bearer' | 'query';

export interface SourceForm {
  transport: Transport;
  name: string;
  address: string;
  kind: DataKind;
  license: string;
  auth: AuthType;
  keyName: string;
  key: string;
  spec: string;
  mapping: string;
  bindings: string;
  operations: string;
  probeSymbol: string;
  budget: number;
}

export function initialForm(): SourceForm {
  return {
    transport: 'openapi',
    name: '',
    address: '',
    kind: 'fundamentals',
    license: 'personal',
    auth: 'none',
    keyName: 'X-API-Key',
    key: '',
    spec: '',
    mapping: defaultMapping('fundamentals'),
    bindings: '{}',
    operations: '',
    probeSymbol: 'RELIANCE',
    budget: 20,
  };
}

/** The preview's primary button may run. */
export function canPreview(form: SourceForm, busy: boolean, previewed: boolean): boolean {
  if (busy) return false;
  if (form.auth !== 'none' && form.key.trim() === '') return false;
  if (previewed) return true;
  return form.transport === 'mcp' ? form.address.trim() !== '' : form.spec.trim() !== '';
}

export class MappingError extends Error {
  override readonly name = 'MappingError';
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch (error) {
    throw new MappingError(`The mapping or bindings are not valid JSON: ${error instanceof Error ? error.message : String(error)}`);
  }
}

/** The `plugin_preview` body; throws MappingError before anything is sent when the JSON texts do not parse. */
export function previewBody(form: SourceForm): Record<string, unknown> {
  const auth: Record<string, unknown> = { type: form.auth };
  if (form.auth === 'header' || form.auth === 'query') auth['name'] = form.keyName;
  const body: Record<string, unknown> = {
    transport: form.transport,
    name: form.name,
    kind: form.kind,
    auth,
    license_class: form.license,
    probe_symbol: form.probeSymbol,
    daily_cap: form.budget,
    mapping: parseJson(form.mapping),
    bindings: parseJson(form.bindings),
  };
  if (form.transport === 'openapi') {
    body['spec'] = form.spec;
    if (form.address.trim() !== '') body['base_url'] = form.address.trim();
  } else {
    body['url'] = form.address.trim();
    body['credential'] = form.key;
  }
  const operations = form.operations
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
  if (operations.length > 0) body['operations'] = operations;
  return body;
}
