// Reading replies: a typical 5 KB and a long 50 KB reply, and hostile 100 KB
// inputs built to make closing-marker searches expensive, beside one 60 Hz
// frame (16.7 ms) as the reference; vitest prints each against the fastest.
// A benchmark, never a test.
import { bench, describe } from 'vitest';
import { parseMarkdown } from '../../src/markdown/document';

const FRAME_MS = 16.7;

const PARAGRAPH =
  'Infosys guided **FY27 revenue growth of 4–6%** in constant currency; margins held at *21%*. See [the filing](https://example.com/filing) and `NSE:INFY`.';
const TABLE = ['| Holding | Weight | Day |', '|:--|--:|--:|', ...Array.from({ length: 8 }, (_, i) => `| SYM${i} | ${(i * 3.1).toFixed(1)}% | +${i}.2% |`)].join('\n');
const CODE = ['```python', ...Array.from({ length: 6 }, (_, i) => `weights[${i}] = ${i} / total`), '```'].join('\n');
const SECTION = ['## Allocation', PARAGRAPH, '', '- Banks *overweight*', '- IT ~~neutral~~ underweight', '  1. TCS', '  2. INFY', '', TABLE, '', '> Concentration is the main risk.', '', CODE].join('\n');

function replyOf(bytes: number): string {
  let text = '';
  while (text.length < bytes) text += `${SECTION}\n\n`;
  return text.slice(0, bytes);
}

const HOSTILE = 100_000;
const INPUTS: Readonly<Record<string, string>> = {
  'typical reply, 5 KB': replyOf(5_000),
  'long reply, 50 KB': replyOf(50_000),
  'hostile "*a " × 33k': '*a '.repeat(HOSTILE / 3),
  'hostile "_a " × 33k': '_a '.repeat(HOSTILE / 3),
  'hostile "[" × 100k': '['.repeat(HOSTILE),
  'hostile rising backtick runs': Array.from({ length: 440 }, (_, i) => `${'`'.repeat(i + 1)} x `).join(''),
  'hostile 16 nested long quotes': Array.from({ length: 60 }, () => `${'>'.repeat(16)} ${'word '.repeat(100)}`).join('\n'),
};

describe('markdown reading', () => {
  // The frame is the reference: a typical reply should read well inside one.
  bench(`one frame, ${FRAME_MS} ms (reference)`, () => {
    const end = performance.now() + FRAME_MS;
    while (performance.now() < end);
  }, { iterations: 5, time: 100 });
  for (const [name, text] of Object.entries(INPUTS)) bench(name, () => void parseMarkdown(text), { iterations: 5, time: 200 });
});
