// The core's refusals of the operator-supplied data, in the core's own terms:
// one table for evidence answers, one shared by the statements and macro sheets.

/** The example host of the central bank's site, shown in the macro sheet and its refusal. */
export const CENTRAL_BANK_EXAMPLE_HOST = 'rbi.org.in';

export const EVIDENCE_REFUSALS: Readonly<Record<string, string>> = {
  as_of_required: 'A timestamp is required — a value without one is never accepted.',
  source_label_required: 'A source label is required — name the document or page the figure comes from.',
  value_must_be_numeric: 'The value must be a number.',
  value_must_be_finite: 'The value must be a finite number.',
  price_must_be_positive: 'A price must be greater than zero.',
  input_not_found: 'This request no longer exists — it may have been resolved elsewhere.',
  input_already_resolved: 'This request was already resolved.',
  invalid_input_mode: 'The core did not accept this answer mode.',
  dossier_not_found: 'The dossier for this request no longer exists.',
  pdf_parse_failed: 'The PDF could not be read.',
  pdf_no_extractable_text: 'No text layer found in the PDF — scanned documents are out of scope (no OCR).',
  pypdf_missing: 'PDF support (pypdf) is missing from the local runtime.',
  binary_not_supported: 'Only PDFs and UTF-8 text/CSV are accepted.',
  invalid_base64: 'The file content could not be read.',
  upload_empty: 'The upload is empty.',
  upload_content_required: 'Upload a file or paste text.',
};

export const REQUEST_REFUSALS: Readonly<Record<string, string>> = {
  macro_source_host_invalid: `The source host must be a bare hostname you read the figure on — e.g. ${CENTRAL_BANK_EXAMPLE_HOST}, with no https:// and no path.`,
  macro_source_label_required: 'Name the document — e.g. "RBI Monetary Policy Statement, 2026-08-06".',
  macro_as_of_required: 'A date is required.',
  macro_drivers_required: 'Add at least one driver with a numeric value.',
  macro_source_text_required:
    'Paste the sentence or table you read these figures in. Every value is checked against it — a number that is not in your source is refused.',
  no_dossier: 'No open dossier for this subject — open it in Research first. The macro values themselves are then shared by every dossier.',
  subject_required: 'A subject is required.',
};

export interface CoreRefusal {
  error_code?: string | undefined;
  detail?: string | undefined;
}

const own = (table: Readonly<Record<string, string>>, code: string) =>
  Object.prototype.hasOwnProperty.call(table, code) ? table[code] : undefined;

/** An evidence answer's refusal: a known code's text, else the core's detail, else the code. */
export function evidenceRefusalText({ error_code: code, detail }: CoreRefusal): string {
  const known = code ? own(EVIDENCE_REFUSALS, code) : undefined;
  if (known) return known;
  if (detail) return detail;
  return code ? `The core rejected the input (${code}).` : 'The core rejected the input.';
}

/** A statements or macro refusal: a known code's text, else the core's detail, else the code. */
export function requestRefusalText({ error_code: code, detail }: CoreRefusal): string {
  const known = code ? own(REQUEST_REFUSALS, code) : undefined;
  if (known) return known;
  if (detail) return detail;
  return code && code !== 'bad_request' ? `The core rejected the request (${code}).` : 'The core rejected the request.';
}

/** A write counts as refused at HTTP 400 or above, or when its answer says `ok` false. */
export const isRefused = (status: number, answer: { ok?: boolean | undefined }) => status >= 400 || answer.ok === false;
