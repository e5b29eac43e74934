import { describe, expect, it } from 'vitest';
import { bytesToBase64, checkEvidenceFile, FILE_TEXTS, fileSizeLabel, tooLargeText } from './evidence-file';

const utf8 = (text: string) => new TextEncoder().encode(text);
const bytes = (...values: number[]) => Uint8Array.from(values);
const join = (...parts: Uint8Array[]) => Uint8Array.from(parts.flatMap((part) => [...part]));
const BOM = bytes(0xef, 0xbb, 0xbf);

describe('picked evidence files', () => {
  // In the order the checks run: each case is refused or accepted by the first check that applies.
  it.each([
    ['an empty file', 'data.csv', new Uint8Array(0), FILE_TEXTS.empty],
    ['5,000,001 bytes of text', 'big.csv', new Uint8Array(5_000_001).fill(0x41), 'The file is 5.0 MB — the upload budget is about 5 MB.'],
    ['a PDF name in any case without the signature', 'scan.PDF', utf8('hello'), FILE_TEXTS.badPdf],
    ['the PDF signature under a CSV name', 'data.csv', utf8('%PDF-1.7\n…'), 'pdf'],
    ['a PDF at exactly the budget', 'report.pdf', join(utf8('%PDF-'), new Uint8Array(4_999_995)), 'pdf'],
    ['a CSV with a byte-order mark', 'prices.csv', join(BOM, utf8('date,close\n2026-03-01,1520.5\n')), 'text'],
    ['UTF-8 text under an unknown name', 'notes', utf8('Revenue ₹1,234 cr'), 'text'],
    ['a Latin-1 CSV', 'prices.csv', bytes(0x64, 0x61, 0x74, 0x65, 0x3b, 0xe9, 0x0a), FILE_TEXTS.notUtf8],
    ['unknown binary', 'blob.bin', bytes(0x00, 0xff, 0xfe, 0x80), FILE_TEXTS.unsupported],
    ['valid UTF-8 without a printable ASCII byte', 'blob.bin', bytes(0x00, 0x01, 0x02), FILE_TEXTS.unsupported],
  ])('%s', (_case, name, content, expected) => {
    const check = checkEvidenceFile(name, content);
    expect(check.ok ? check.kind : check.message).toBe(expected);
  });

  it('states sizes over the budget in decimal megabytes, and picked sizes in 1,024-based units', () => {
    expect([12_345_678, 5_049_999].map(tooLargeText)).toEqual([
      'The file is 12.3 MB — the upload budget is about 5 MB.',
      'The file is 5.0 MB — the upload budget is about 5 MB.',
    ]);
    expect([0, 1023, 1024, 1_048_575, 1_048_576, 5_000_000].map(fileSizeLabel)).toEqual(['0 B', '1023 B', '1 KB', '1023 KB', '1.0 MB', '4.8 MB']);
  });

  it('sends the bytes as they are, across the encoding chunks, the byte-order mark included', () => {
    const content = Uint8Array.from({ length: 100_003 }, (_, index) => (index * 7919) % 256);
    expect(Buffer.from(bytesToBase64(content), 'base64')).toEqual(Buffer.from(content));
    expect(bytesToBase64(join(BOM, utf8('a,b')))).toBe('77u/YSxi');
  });
});
