// The diagnostic preview as the host hands it over (untrusted text, kept only
// in the pane), the saved file's name, and the mail drafts of the Support pane.
export interface DiagnosticPreview {
  id: string;
  ref: string;
  text: string;
  bytes: number;
  appEvents: number;
  coreLines: number;
}

export const UNVERIFIED_PREVIEW = 'The diagnostic preview could not be verified. Build it again.';

const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : 0);

/** The preview when its id, ref and text are there and `bytes` is the text's UTF-8 length; else undefined. */
export function verifyPreview(answer: unknown): DiagnosticPreview | undefined {
  if (typeof answer !== 'object' || answer === null) return undefined;
  const record = answer as Record<string, unknown>;
  const { id, ref, text, bytes } = record;
  if (typeof id !== 'string' || id === '' || typeof ref !== 'string' || ref === '' || typeof text !== 'string') return undefined;
  if (typeof bytes !== 'number' || bytes !== new TextEncoder().encode(text).length) return undefined;
  return { id, ref, text, bytes, appEvents: count(record['app_events']), coreLines: count(record['core_lines']) };
}

/** The part after the last "/" or "\". */
export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.slice(cut + 1);
}

export function mailDraft(address: string, subject: string, body: string): string {
  return `mailto:${address}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}

export function contactDraft(address: string, version: string): string {
  return mailDraft(address, `Corvane ${version}`, '');
}

export function bugReportDraft(address: string, ref: string, version: string, fileName: string): string {
  const body = [
    'What I was doing:',
    '',
    'What I expected:',
    '',
    'What happened instead:',
    '',
    '---',
    `Reference: ${ref}`,
    `The diagnostic file ${fileName} was just saved — please attach it to this message before sending. It contains no company names, no research and no keys.`,
  ].join('\n');
  return mailDraft(address, `Bug report ${ref} — Corvane ${version}`, body);
}

const SAVE_FAILED = 'Could not save the file:';

export function saveFailureText(text: string): string {
  return text.startsWith(SAVE_FAILED) ? text : `${SAVE_FAILED} ${text}`;
}

/** "bugs" of "bugs@example.com", for the "Save & email bugs@" button. */
export function localPart(address: string): string {
  const at = address.indexOf('@');
  return at < 0 ? address : address.slice(0, at);
}
