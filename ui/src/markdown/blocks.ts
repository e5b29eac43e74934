// The line-based block reader of assistant replies. Pure: text in, plain
// block records out; nothing here touches the page.

export type Alignment = 'leading' | 'center' | 'trailing' | null;

export interface ListItem {
  level: 0 | 1;
  number: number | null;
  text: string;
}

export type Block =
  | { kind: 'paragraph'; text: string }
  | { kind: 'code'; language: string | null; text: string }
  | { kind: 'rule' }
  | { kind: 'heading'; level: number; text: string }
  | { kind: 'quote'; blocks: Block[] }
  | { kind: 'table'; header: string[]; alignment: Alignment[]; rows: string[][] }
  | { kind: 'list'; ordered: boolean; items: ListItem[] };

/** Quotes nest this deep; below it the remaining lines form one paragraph. */
export const MAX_BLOCK_DEPTH = 16;

const isSpaceOrTab = (ch: string | undefined) => ch === ' ' || ch === '\t';

/** Leading spaces count 1 column, tabs 4. */
function indentation(line: string): { width: number; end: number } {
  let width = 0;
  let end = 0;
  while (end < line.length && isSpaceOrTab(line[end])) {
    width += line[end] === '\t' ? 4 : 1;
    end += 1;
  }
  return { width, end };
}

/** Trims spaces and tabs only. */
export function trimLine(text: string): string {
  let start = 0;
  let end = text.length;
  while (start < end && isSpaceOrTab(text[start])) start += 1;
  while (end > start && isSpaceOrTab(text[end - 1])) end -= 1;
  return text.slice(start, end);
}

const isBlank = (line: string) => trimLine(line) === '';

interface Fence {
  char: string;
  length: number;
  info: string;
}

function fenceOpening(line: string): Fence | null {
  const { width, end } = indentation(line);
  if (width > 3) return null;
  const char = line[end];
  if (char !== '`' && char !== '~') return null;
  let stop = end;
  while (line[stop] === char) stop += 1;
  const length = stop - end;
  if (length < 3) return null;
  const info = trimLine(line.slice(stop));
  if (char === '`' && info.includes('`')) return null;
  return { char, length, info };
}

function closesFence(line: string, fence: Fence): boolean {
  const { width, end } = indentation(line);
  if (width > 3) return false;
  let stop = end;
  while (line[stop] === fence.char) stop += 1;
  return stop - end >= fence.length && trimLine(line.slice(stop)) === '';
}

function isRule(line: string): boolean {
  if (indentation(line).width > 3) return false;
  const bare = line.replace(/[ \t]/g, '');
  return bare.length >= 3 && (/^-+$/.test(bare) || /^\*+$/.test(bare) || /^_+$/.test(bare));
}

function heading(line: string): { level: number; text: string } | null {
  const { width, end } = indentation(line);
  if (width > 3) return null;
  let stop = end;
  while (line[stop] === '#') stop += 1;
  const level = stop - end;
  if (level < 1 || level > 6) return null;
  const next = line[stop];
  if (next !== undefined && !/\s/.test(next)) return null;
  let text = trimLine(line.slice(stop));
  let hashes = text.length;
  while (hashes > 0 && text[hashes - 1] === '#') hashes -= 1;
  if (hashes < text.length) {
    const before = text.slice(0, hashes);
    if (before === '' || /\s$/.test(before)) text = before;
  }
  return { level, text: trimLine(text) };
}

/** The line with one ">" and one following space removed, or null when it is no quote line. */
function quoteContent(line: string): string | null {
  const { width, end } = indentation(line);
  if (width > 3 || line[end] !== '>') return null;
  const rest = line.slice(end + 1);
  return rest.startsWith(' ') ? rest.slice(1) : rest;
}

function listItem(line: string): ListItem & { ordered: boolean } | null {
  const { width, end } = indentation(line);
  if (width > 8 || isRule(line)) return null;
  const level: 0 | 1 = width <= 1 ? 0 : 1;
  const rest = line.slice(end);
  const bullet = /^[-*+](?:\s|$)/.exec(rest);
  if (bullet) return { level, number: null, text: trimLine(rest.slice(1)), ordered: false };
  const ordered = /^(\d{1,9})[.)](?:\s|$)/.exec(rest);
  if (ordered?.[1]) {
    return { level, number: Number(ordered[1]), text: trimLine(rest.slice(ordered[0].length)), ordered: true };
  }
  return null;
}

function isContinuation(line: string): boolean {
  return fenceOpening(line) === null && !isRule(line) && heading(line) === null && quoteContent(line) === null && listItem(line) === null;
}

/** Splits a table line at pipes outside code spans; "\|" is a literal pipe. */
export function tableCells(line: string): string[] {
  const text = trimLine(line);
  const cells: string[] = [];
  let cell = '';
  let sawPipe = false;
  let i = 0;
  while (i < text.length) {
    const ch = text[i] as string;
    if (ch === '\\' && i + 1 < text.length) {
      const next = text[i + 1] as string;
      cell += next === '|' ? '|' : ch + next;
      i += 2;
      continue;
    }
    if (ch === '`') {
      let stop = i;
      while (text[stop] === '`') stop += 1;
      const run = text.slice(i, stop);
      const close = findExactRun(text, '`', run.length, stop);
      if (close >= 0) {
        cell += text.slice(i, close + run.length);
        i = close + run.length;
      } else {
        cell += run;
        i = stop;
      }
      continue;
    }
    if (ch === '|') {
      if (i > 0) cells.push(cell);
      sawPipe = true;
      cell = '';
      i += 1;
      continue;
    }
    cell += ch;
    i += 1;
  }
  // Text after the last pipe is a cell only when there is some.
  if (cell !== '' || !sawPipe) cells.push(cell);
  return cells.map(trimLine);
}

/** The start of the next run of exactly `length` copies of `char` at or after `from`, or -1. */
export function findExactRun(text: string, char: string, length: number, from: number): number {
  let i = from;
  while (i < text.length) {
    if (text[i] !== char) {
      i += 1;
      continue;
    }
    let stop = i;
    while (text[stop] === char) stop += 1;
    if (stop - i === length) return i;
    i = stop;
  }
  return -1;
}

function delimiterAlignment(line: string): Alignment[] | null {
  if (!line.includes('-') || !line.includes('|')) return null;
  const cells = tableCells(line);
  const alignment: Alignment[] = [];
  for (const cell of cells) {
    const leading = cell.startsWith(':');
    let body = leading ? cell.slice(1) : cell;
    const trailing = body.endsWith(':');
    if (trailing) body = body.slice(0, -1);
    if (!/^-+$/.test(body)) return null;
    alignment.push(leading && trailing ? 'center' : trailing ? 'trailing' : leading ? 'leading' : null);
  }
  return alignment;
}

function startsTable(lines: readonly string[], index: number): boolean {
  const line = lines[index];
  const next = lines[index + 1];
  if (line === undefined || next === undefined || !line.includes('|')) return false;
  const header = tableCells(line);
  const delimiter = delimiterAlignment(next);
  return header.length > 0 && delimiter !== null && delimiter.length === header.length;
}

function pad<T>(values: readonly T[], width: number, filler: T): T[] {
  const padded = values.slice();
  while (padded.length < width) padded.push(filler);
  return padded;
}

function parseLines(lines: readonly string[], depth: number): Block[] {
  if (depth >= MAX_BLOCK_DEPTH) {
    const text = lines.join('\n');
    return trimLine(text.replace(/\n/g, '')) === '' ? [] : [{ kind: 'paragraph', text }];
  }
  const blocks: Block[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i] as string;
    if (isBlank(line)) {
      i += 1;
      continue;
    }
    const fence = fenceOpening(line);
    if (fence) {
      const body: string[] = [];
      i += 1;
      while (i < lines.length && !closesFence(lines[i] as string, fence)) {
        body.push(lines[i] as string);
        i += 1;
      }
      i += 1;
      const language = fence.info.split(/[ \t]+/)[0] ?? '';
      blocks.push({ kind: 'code', language: language === '' ? null : language, text: body.join('\n') });
      continue;
    }
    if (isRule(line)) {
      blocks.push({ kind: 'rule' });
      i += 1;
      continue;
    }
    const head = heading(line);
    if (head) {
      blocks.push({ kind: 'heading', level: head.level, text: head.text });
      i += 1;
      continue;
    }
    const quoted = quoteContent(line);
    if (quoted !== null) {
      const inner = [quoted];
      let hasContent = !isBlank(quoted);
      i += 1;
      while (i < lines.length) {
        const candidate = lines[i] as string;
        const content = quoteContent(candidate);
        if (content !== null) {
          inner.push(content);
          if (!isBlank(content)) hasContent = true;
        } else if (hasContent && !isBlank(candidate) && isContinuation(candidate)) {
          inner.push(candidate);
        } else {
          break;
        }
        i += 1;
      }
      blocks.push({ kind: 'quote', blocks: parseLines(inner, depth + 1) });
      continue;
    }
    if (startsTable(lines, i)) {
      const header = tableCells(line);
      const alignment = delimiterAlignment(lines[i + 1] as string) ?? [];
      const rows: string[][] = [];
      i += 2;
      while (i < lines.length) {
        const row = lines[i] as string;
        if (isBlank(row) || !row.includes('|') || delimiterAlignment(row) !== null) break;
        rows.push(tableCells(row));
        i += 1;
      }
      const width = Math.max(header.length, ...rows.map((row) => row.length));
      blocks.push({
        kind: 'table',
        header: pad(header, width, ''),
        alignment: pad(alignment, width, null),
        rows: rows.map((row) => pad(row, width, '')),
      });
      continue;
    }
    const first = listItem(line);
    if (first) {
      const items: ListItem[] = [{ level: first.level, number: first.number, text: first.text }];
      i += 1;
      while (i < lines.length) {
        const next = lines[i] as string;
        if (isBlank(next)) {
          const after = lines[i + 1];
          if (after !== undefined && listItem(after)) {
            i += 1;
            continue;
          }
          break;
        }
        const item = listItem(next);
        if (item) {
          if (item.level === 0 && item.ordered !== first.ordered) break;
          items.push({ level: item.level, number: item.number, text: item.text });
          i += 1;
          continue;
        }
        const last = items[items.length - 1] as ListItem;
        if (isContinuation(next) && indentation(next).width >= 2) {
          last.text = `${last.text} ${trimLine(next)}`;
          i += 1;
          continue;
        }
        break;
      }
      blocks.push({ kind: 'list', ordered: first.ordered, items });
      continue;
    }
    const paragraph = [trimLine(line)];
    i += 1;
    while (i < lines.length) {
      const next = lines[i] as string;
      if (isBlank(next) || !isContinuation(next) || startsTable(lines, i)) break;
      paragraph.push(trimLine(next));
      i += 1;
    }
    blocks.push({ kind: 'paragraph', text: paragraph.join(' ') });
  }
  return blocks;
}

/** Reads a reply into blocks; CR LF and CR count as line feeds. */
export function parseBlocks(source: string): Block[] {
  return parseLines(source.replace(/\r\n?/g, '\n').split('\n'), 0);
}
