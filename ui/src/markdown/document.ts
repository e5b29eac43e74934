// A reply as a render-ready tree: blocks with their inline nodes read, table
// columns aligned and numeric cells toned, and the gap before each block.
// Pure and memoised per source text.
import { parseBlocks, type Alignment, type Block } from './blocks';
import { parseInline, type Inline } from './inline';

export type Tone = 'gain' | 'loss' | null;

export type Cell = { numeric: true; text: string; tone: Tone } | { numeric: false; inline: Inline[] };

export type DocBlock =
  | { kind: 'paragraph'; inline: Inline[] }
  | { kind: 'heading'; level: number; inline: Inline[] }
  | { kind: 'code'; language: string | null; text: string }
  | { kind: 'rule' }
  | { kind: 'quote'; blocks: DocBlock[] }
  | { kind: 'list'; ordered: boolean; items: { level: 0 | 1; number: number | null; inline: Inline[] }[] }
  | { kind: 'table'; header: Inline[][]; alignment: Exclude<Alignment, null>[]; rows: Cell[][] };

/** Digits with the separators, signs, currencies and units a figure may carry. */
export function isNumericLooking(cell: string): boolean {
  const text = cell.trim();
  return text !== '' && /\d/.test(text) && /^[\d\s.,%+\-−–—:/×xX₹$€£]+$/.test(text);
}

export function cellTone(text: string): Tone {
  const trimmed = text.trim();
  if (trimmed.startsWith('+')) return 'gain';
  if (trimmed.startsWith('-') || trimmed.startsWith('−')) return 'loss';
  return null;
}

/** The delimiter's alignment, else trailing for a column of figures, else leading. */
export function columnAlignment(alignment: Alignment, column: readonly string[]): Exclude<Alignment, null> {
  if (alignment) return alignment;
  return column.every((cell) => cell.trim() === '' || isNumericLooking(cell)) ? 'trailing' : 'leading';
}

function toDoc(block: Block): DocBlock {
  switch (block.kind) {
    case 'paragraph':
      return { kind: 'paragraph', inline: parseInline(block.text) };
    case 'heading':
      return { kind: 'heading', level: block.level, inline: parseInline(block.text) };
    case 'code':
    case 'rule':
      return block;
    case 'quote':
      return { kind: 'quote', blocks: block.blocks.map(toDoc) };
    case 'list':
      return {
        kind: 'list',
        ordered: block.ordered,
        items: block.items.map((item) => ({ level: item.level, number: item.number, inline: parseInline(item.text) })),
      };
    case 'table':
      return {
        kind: 'table',
        header: block.header.map((cell) => parseInline(cell)),
        alignment: block.alignment.map((alignment, index) => columnAlignment(alignment, block.rows.map((row) => row[index] ?? ''))),
        rows: block.rows.map((row) =>
          row.map((cell): Cell => (isNumericLooking(cell) ? { numeric: true, text: cell.trim(), tone: cellTone(cell) } : { numeric: false, inline: parseInline(cell) })),
        ),
      };
  }
}

/** The gap before a block that follows another, in px units. */
export function gapBetween(previous: DocBlock['kind'], next: DocBlock['kind']): number {
  if (next === 'heading') return 18;
  if (previous === 'heading' || (previous === 'paragraph' && next === 'list')) return 8;
  if (previous === 'list' && next === 'list') return 4;
  const wide = (kind: DocBlock['kind']) => kind === 'rule' || kind === 'table' || kind === 'code';
  if (wide(previous) || wide(next)) return 14;
  return 12;
}

const CACHE_SIZE = 200;
const cache = new Map<string, DocBlock[]>();

/** Reads a reply into its render-ready tree, without the cache. */
export function parseMarkdown(source: string): DocBlock[] {
  return parseBlocks(source).map(toDoc);
}

/** Reads a reply; the same text is read once while it stays among the recent ones. */
export function readMarkdown(source: string): DocBlock[] {
  const known = cache.get(source);
  if (known) {
    cache.delete(source);
    cache.set(source, known);
    return known;
  }
  const doc = parseMarkdown(source);
  cache.set(source, doc);
  if (cache.size > CACHE_SIZE) {
    const oldest = cache.keys().next();
    if (!oldest.done) cache.delete(oldest.value);
  }
  return doc;
}
