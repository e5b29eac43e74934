// The recursive inline reader: escapes, code spans, links, images (never
// loaded) and emphasis, into plain node trees. Pure; no page access.
import { publicHttpsLink } from '../ui/public-https-link';
import { findExactRun, trimLine } from './blocks';

export type Inline =
  | { kind: 'text'; v: string; fixed: boolean }
  | { kind: 'code'; v: string }
  | { kind: 'strong' | 'em' | 'del'; c: Inline[] }
  | { kind: 'link'; href: string; c: Inline[] };

/** Links, images and emphasis nest this deep; deeper markers stay literal. */
export const MAX_INLINE_DEPTH = 8;

export const IMAGE_NOT_DISPLAYED = 'Image not displayed';

const PUNCTUATION = new Set('!"#$%&\'()*+,-./:;<=>?@[\\]^_`{|}~');
const isPunctuation = (ch: string | undefined) => ch !== undefined && PUNCTUATION.has(ch);
const isWhitespace = (ch: string | undefined) => ch !== undefined && /\s/.test(ch);
const isAlphanumeric = (ch: string | undefined) => ch !== undefined && /[\p{L}\p{N}]/u.test(ch);

function runEnd(text: string, from: number): number {
  const ch = text[from];
  let end = from;
  while (end < text.length && text[end] === ch) end += 1;
  return end;
}

/**
 * The lookups of one text. Closing searches can make a parse quadratic on
 * hostile input (thousands of unmatched openers), so by default each lookup
 * is answered from tables built once per text; `memo` false walks the text
 * every time, the plain form the tables must agree with.
 */
interface Lookups {
  /** The start of the next run of exactly `length` backticks at or after `from`, or -1. */
  backtickRun(length: number, from: number): number;
  /** The index of the bracket that closes the one at `open`, or -1. */
  closing(open: number, opener: '[' | '('): number;
  /** The start of the run that closes an emphasis marker searched from `start`, or -1. */
  closer(start: number, char: string, length: number): number;
}

function scanClosing(text: string, open: number, opener: '[' | '('): number {
  const closer = opener === '[' ? ']' : ')';
  let depth = 1;
  let i = open + 1;
  while (i < text.length) {
    const ch = text[i];
    if (ch === '\\' && isPunctuation(text[i + 1])) {
      i += 2;
      continue;
    }
    if (ch === opener) depth += 1;
    else if (ch === closer) {
      depth -= 1;
      if (depth === 0) return i;
    }
    i += 1;
  }
  return -1;
}

/** One step of a closing-marker search at `j`: the closer found, or where to go next. */
function closerStep(text: string, j: number, start: number, char: string, length: number, backtickRun: Lookups['backtickRun']): { found: boolean; next: number } {
  const ch = text[j];
  if (ch === '\\' && isPunctuation(text[j + 1])) return { found: false, next: j + 2 };
  if (ch === '`') {
    const end = runEnd(text, j);
    const close = backtickRun(end - j, end);
    return { found: false, next: close >= 0 ? close + (end - j) : end };
  }
  if (ch === char) {
    const end = runEnd(text, j);
    const run = end - j;
    const fits = length === 1 ? run === 1 : run >= 2;
    const closes = fits && j !== start && !isWhitespace(text[j - 1]) && (char !== '_' || !isAlphanumeric(text[end]));
    return { found: closes, next: end };
  }
  return { found: false, next: j + 1 };
}

function plainLookups(text: string): Lookups {
  const backtickRun = (length: number, from: number) => findExactRun(text, '`', length, from);
  return {
    backtickRun,
    closing: (open, opener) => scanClosing(text, open, opener),
    closer: (start, char, length) => {
      let j = start;
      while (j < text.length) {
        const step = closerStep(text, j, start, char, length, backtickRun);
        if (step.found) return j;
        j = step.next;
      }
      return -1;
    },
  };
}

function memoLookups(text: string): Lookups {
  let runs: Map<number, number[]> | undefined;
  const backtickRun = (length: number, from: number) => {
    if (!runs) {
      runs = new Map();
      for (let i = 0; i < text.length; ) {
        if (text[i] !== '`') {
          i += 1;
          continue;
        }
        const end = runEnd(text, i);
        const list = runs.get(end - i) ?? [];
        list.push(i);
        runs.set(end - i, list);
        i = end;
      }
    }
    const list = runs.get(length);
    if (!list) return -1;
    let low = 0;
    let high = list.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if ((list[mid] as number) < from) low = mid + 1;
      else high = mid;
    }
    return low < list.length ? (list[low] as number) : -1;
  };

  // Every walk starts on a boundary of the same escape reading, so one pass
  // with a stack per bracket kind answers every opener at once.
  let pairs: Map<number, number> | undefined;
  const closing = (open: number) => {
    if (!pairs) {
      pairs = new Map();
      const stacks: Record<string, number[]> = { '[': [], '(': [] };
      for (let i = 0; i < text.length; i += 1) {
        const ch = text[i] as string;
        if (ch === '\\' && isPunctuation(text[i + 1])) {
          i += 1;
        } else if (ch === '[' || ch === '(') {
          stacks[ch]?.push(i);
        } else if (ch === ']' || ch === ')') {
          const opened = stacks[ch === ']' ? '[' : '(']?.pop();
          if (opened !== undefined) pairs.set(opened, i);
        }
      }
    }
    return pairs.get(open) ?? -1;
  };

  // A search past its start is a walk that depends only on where it stands,
  // so every position it passes shares its result.
  const closers = new Map<string, Map<number, number>>();
  const closer = (start: number, char: string, length: number) => {
    const key = `${char}${length}`;
    let table = closers.get(key);
    if (!table) {
      table = new Map();
      closers.set(key, table);
    }
    const passed: number[] = [];
    let result = -1;
    let j = start;
    while (j < text.length) {
      if (j !== start) {
        const known = table.get(j);
        if (known !== undefined) {
          result = known;
          break;
        }
        passed.push(j);
      }
      const step = closerStep(text, j, start, char, length, backtickRun);
      if (step.found) {
        result = j;
        break;
      }
      j = step.next;
    }
    for (const position of passed) table.set(position, result);
    return result;
  };
  return { backtickRun, closing, closer };
}

class NodeList {
  readonly nodes: Inline[] = [];

  text(v: string, fixed = false): void {
    if (v === '') return;
    const last = this.nodes[this.nodes.length - 1];
    if (last?.kind === 'text' && !last.fixed && !fixed) {
      this.nodes[this.nodes.length - 1] = { kind: 'text', v: last.v + v, fixed: false };
      return;
    }
    this.nodes.push({ kind: 'text', v, fixed });
  }

  add(node: Inline): void {
    if (node.kind === 'text') this.text(node.v, node.fixed);
    else this.nodes.push(node);
  }
}

/** The plain text of nodes, for the blank-label check. */
export function plainText(nodes: readonly Inline[]): string {
  return nodes.map((node) => (node.kind === 'text' || node.kind === 'code' ? node.v : plainText(node.c))).join('');
}

/** Wraps runs of ordinary nodes in links; nested links and fixed texts stay outside. */
function wrapInLinks(nodes: readonly Inline[], href: string): Inline[] {
  const out: Inline[] = [];
  let run: Inline[] = [];
  const flush = () => {
    if (run.length) out.push({ kind: 'link', href, c: run });
    run = [];
  };
  for (const node of nodes) {
    if (node.kind === 'link' || (node.kind === 'text' && node.fixed)) {
      flush();
      out.push(node);
    } else {
      run.push(node);
    }
  }
  flush();
  return out;
}

/** The first word of the trimmed target, without one pair of angle brackets. */
function linkAddress(target: string): string {
  const word = trimLine(target).split(/\s+/)[0] ?? '';
  return word.startsWith('<') && word.endsWith('>') && word.length >= 2 ? word.slice(1, -1) : word;
}

function parse(text: string, depth: number, memo: boolean): Inline[] {
  const look = memo ? memoLookups(text) : plainLookups(text);
  const out = new NodeList();
  const nested = depth < MAX_INLINE_DEPTH;
  let i = 0;
  while (i < text.length) {
    const ch = text[i] as string;

    if (ch === '\\' && isPunctuation(text[i + 1])) {
      out.text(text[i + 1] as string);
      i += 2;
      continue;
    }

    if (ch === '`') {
      const end = runEnd(text, i);
      const length = end - i;
      const close = look.backtickRun(length, end);
      if (close < 0) {
        out.text(text.slice(i, end));
        i = end;
        continue;
      }
      let code = text.slice(end, close);
      if (code.length > 1 && code.startsWith(' ') && code.endsWith(' ') && code.trim() !== '') code = code.slice(1, -1);
      out.add({ kind: 'code', v: code });
      i = close + length;
      continue;
    }

    if (nested && (ch === '[' || (ch === '!' && text[i + 1] === '['))) {
      const open = ch === '!' ? i + 1 : i;
      const labelEnd = look.closing(open, '[');
      const targetEnd = labelEnd >= 0 && text[labelEnd + 1] === '(' ? look.closing(labelEnd + 1, '(') : -1;
      if (targetEnd >= 0) {
        const label = parse(text.slice(open + 1, labelEnd), depth + 1, memo);
        const address = linkAddress(text.slice(labelEnd + 2, targetEnd));
        const href = publicHttpsLink(address);
        if (ch === '[') {
          for (const node of href ? wrapInLinks(label, href) : label) out.add(node);
        } else {
          if (plainText(label).trim() === '') out.text(IMAGE_NOT_DISPLAYED);
          else for (const node of label) out.add(node);
          out.text(' (image source: ', true);
          if (href) out.add({ kind: 'link', href, c: [{ kind: 'text', v: address, fixed: false }] });
          else out.text(address, true);
          out.text(')', true);
        }
        i = targetEnd + 1;
        continue;
      }
      out.text(ch);
      i += 1;
      continue;
    }

    if (ch === '*' || ch === '_' || ch === '~') {
      const end = runEnd(text, i);
      const run = end - i;
      const after = text[end];
      const canOpen = nested && after !== undefined && !isWhitespace(after) && (ch !== '_' || !isAlphanumeric(text[i - 1]));
      if (canOpen) {
        const candidates = ch === '~' ? (run >= 2 ? [2] : []) : run >= 2 ? [2, 1] : [1];
        let matched = false;
        for (const length of candidates) {
          const close = look.closer(i + length, ch, length);
          if (close < 0) continue;
          const kind = ch === '~' ? 'del' : length === 2 ? 'strong' : 'em';
          out.add({ kind, c: parse(text.slice(i + length, close), depth + 1, memo) });
          i = close + length;
          matched = true;
          break;
        }
        if (matched) continue;
      }
      out.text(text.slice(i, end));
      i = end;
      continue;
    }

    out.text(ch);
    i += 1;
  }
  return out.nodes;
}

/** Reads the inline structure of a text. */
export function parseInline(text: string): Inline[] {
  return parse(text, 0, true);
}

/** The same reading without the lookup tables; kept to check the tables against. */
export function parseInlinePlain(text: string): Inline[] {
  return parse(text, 0, false);
}
