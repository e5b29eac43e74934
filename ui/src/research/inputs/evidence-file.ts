// Checks of a file picked as evidence, all made before anything is sent: the
// size budget, the PDF signature, and UTF-8 text. The bytes then go as Base64.

export const UPLOAD_BUDGET_BYTES = 5_000_000;
export const UPLOAD_ACCEPT = '.pdf,.csv,.txt,.tsv,.json,.md,application/pdf,text/csv,text/plain';

const TEXT_EXTENSIONS = new Set(['csv', 'txt', 'tsv', 'json', 'md']);
const PDF_SIGNATURE = [0x25, 0x50, 0x44, 0x46, 0x2d]; // "%PDF-"
const UTF8_BOM = [0xef, 0xbb, 0xbf];
// String.fromCharCode takes its bytes as arguments: keep each call well inside the engine's argument limit.
const BASE64_CHUNK_BYTES = 32_768;

export const FILE_TEXTS = {
  empty: 'The file is empty.',
  badPdf: 'This claims to be a PDF but does not carry a PDF signature.',
  notUtf8: 'The file is not valid UTF-8 text — re-export it with UTF-8 encoding (Excel: CSV UTF-8). Nothing was uploaded.',
  unsupported: 'Only PDF and UTF-8 text/CSV are accepted.',
} as const;

export type FileCheck = { ok: true; kind: 'pdf' | 'text' } | { ok: false; message: string };

/** The too-large message: decimal megabytes, as the budget itself is stated. */
export function tooLargeText(size: number): string {
  return `The file is ${(size / 1_000_000).toFixed(1)} MB — the upload budget is about ${UPLOAD_BUDGET_BYTES / 1_000_000} MB.`;
}

/** The picked file's size line, in 1,024-based units. */
export function fileSizeLabel(size: number): string {
  if (size < 1024) return `${size} B`;
  if (size < 1024 * 1024) return `${Math.floor(size / 1024)} KB`;
  return `${(size / (1024 * 1024)).toFixed(1)} MB`;
}

const startsWith = (bytes: Uint8Array, prefix: readonly number[]) =>
  bytes.length >= prefix.length && prefix.every((byte, index) => bytes[index] === byte);

/** Valid UTF-8 once a leading byte-order mark is set aside. */
export function isUtf8(bytes: Uint8Array): boolean {
  const body = startsWith(bytes, UTF8_BOM) ? bytes.subarray(UTF8_BOM.length) : bytes;
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(body);
    return true;
  } catch {
    return false;
  }
}

const hasPrintableAscii = (bytes: Uint8Array) => bytes.some((byte) => byte >= 0x20 && byte <= 0x7e);

function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

/** The size checks, which a picked file's stated size answers before any of it is read. */
export function sizeProblem(size: number): string | null {
  if (size === 0) return FILE_TEXTS.empty;
  return size > UPLOAD_BUDGET_BYTES ? tooLargeText(size) : null;
}

/** The checks in their order: the first that applies decides. */
export function checkEvidenceFile(name: string, bytes: Uint8Array): FileCheck {
  const tooSmallOrLarge = sizeProblem(bytes.length);
  if (tooSmallOrLarge) return { ok: false, message: tooSmallOrLarge };
  const signed = startsWith(bytes, PDF_SIGNATURE);
  if (extensionOf(name) === 'pdf' && !signed) return { ok: false, message: FILE_TEXTS.badPdf };
  if (signed) return { ok: true, kind: 'pdf' };
  const utf8 = isUtf8(bytes);
  if (TEXT_EXTENSIONS.has(extensionOf(name)) || (utf8 && hasPrintableAscii(bytes))) {
    return utf8 ? { ok: true, kind: 'text' } : { ok: false, message: FILE_TEXTS.notUtf8 };
  }
  return { ok: false, message: FILE_TEXTS.unsupported };
}

/** Base64 of the bytes as they are (a byte-order mark included). */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let start = 0; start < bytes.length; start += BASE64_CHUNK_BYTES) {
    binary += String.fromCharCode(...bytes.subarray(start, start + BASE64_CHUNK_BYTES));
  }
  return btoa(binary);
}
