// Evidence requests as the sheet lists them, the answer body a form builds
// (refusing what the core would refuse, before anything is sent), and the
// receipt of a saved or skipped answer.
import type { InputRequest, SubmitInputAnswer } from '../../ops/schemas/research';
import { asOfText } from './as-of';
import { EVIDENCE_REFUSALS } from './core-refusals';

export type RequestId = number | string;

export const requestId = (request: InputRequest): RequestId | undefined => request.input_id ?? request.id;

/** "value" is the default kind; every other kind asks for a document. */
export const asksForDocument = (request: InputRequest) => (request.kind ?? 'value') !== 'value';

/** The requests shown: those of the field asked for, when one was. */
export function shownRequests(requests: readonly InputRequest[], field: string): InputRequest[] {
  return field ? requests.filter((request) => request.field === field) : [...requests];
}

export type DocumentSource = 'paste' | 'file';

export interface EvidenceDraft {
  value: string;
  source: DocumentSource;
  text: string;
  file: { name: string; base64: string; size: number } | null;
  sourceLabel: string;
  asOf: string;
}

export const emptyDraft = (asOf: string): EvidenceDraft => ({ value: '', source: 'paste', text: '', file: null, sourceLabel: '', asOf });

// A plain decimal: an optional sign, digits with an optional fraction or a leading-dot fraction, an optional exponent.
const PLAIN_DECIMAL = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;

/** A typed value with its thousands commas removed, or null when it is not a finite number. */
export function typedNumber(text: string): number | null {
  const plain = text.replace(/,/g, '').trim();
  if (!PLAIN_DECIMAL.test(plain)) return null;
  const value = Number(plain);
  return Number.isFinite(value) ? value : null;
}

export type AnswerBody = { ok: true; body: Record<string, unknown> } | { ok: false; message: string };

const refused = (code: string): AnswerBody => ({ ok: false, message: EVIDENCE_REFUSALS[code] ?? code });

/** The body of a typed value or a document answer, or the text of the first check it fails. */
export function answerBody(id: RequestId, document: boolean, draft: EvidenceDraft): AnswerBody {
  const sourceLabel = draft.sourceLabel.trim();
  if (!sourceLabel) return refused('source_label_required');
  const asOf = asOfText(draft.asOf);
  if (asOf === null) return refused('as_of_required');
  const stamp = { as_of: asOf, source_label: sourceLabel };
  if (!document) {
    const value = typedNumber(draft.value);
    if (value === null) return refused('value_must_be_numeric');
    return { ok: true, body: { input_id: id, mode: 'value', value, ...stamp } };
  }
  if (draft.source === 'paste') {
    if (!draft.text.trim()) return refused('upload_empty');
    return { ok: true, body: { input_id: id, mode: 'upload', text: draft.text, ...stamp } };
  }
  if (!draft.file) return refused('upload_content_required');
  return { ok: true, body: { input_id: id, mode: 'upload', content_base64: draft.file.base64, filename: draft.file.name, ...stamp } };
}

export const skipBody = (id: RequestId) => ({ input_id: id, mode: 'skip' });

export interface ReceiptView {
  headline: string;
  lines: string[];
}

/** What a saved or skipped answer leaves on the sheet. */
export function receiptView(answer: SubmitInputAnswer): ReceiptView {
  if (answer.status === 'skipped') return { headline: 'Skipped — the stage reports unknown rather than guessing.', lines: [] };
  const lines: string[] = [];
  if (answer.stale === true) {
    const age = answer.age_hours !== undefined && Number.isFinite(answer.age_hours) ? answer.age_hours.toFixed(0) : '24+';
    lines.push(`STALE: this price is ${age}h old — beyond the 24h window. Verdicts built on it say so.`);
  }
  if (answer.provenance_note) lines.push(answer.provenance_note);
  if (answer.note) lines.push(answer.note);
  return { headline: `Saved — receipt ${answer.fetch_id ?? ''} is kind=${answer.kind || 'user_supplied'} forever.`, lines };
}
