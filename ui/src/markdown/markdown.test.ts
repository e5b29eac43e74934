import { describe, expect, it } from 'vitest';
import { parseBlocks, tableCells, type Block } from './blocks';
import { columnAlignment, gapBetween, isNumericLooking, readMarkdown } from './document';
import { parseInline, parseInlinePlain, plainText, type Inline } from './inline';

const text = (v: string, fixed = false): Inline => ({ kind: 'text', v, fixed });
const link = (href: string, ...c: Inline[]): Inline => ({ kind: 'link', href, c });
const p = (t: string): Block => ({ kind: 'paragraph', text: t });

describe('blocks', () => {
  it.each<[string, string, Block[]]>([
    ['a line over three hyphens is a paragraph and a rule', 'Title\n---', [p('Title'), { kind: 'rule' }]],
    ['"#" before a letter is a paragraph', '#tag', [p('#tag')]],
    ['closing hashes are removed', '## word ##', [{ kind: 'heading', level: 2, text: 'word' }]],
    ['a word followed by "#" keeps it', '# C#', [{ kind: 'heading', level: 1, text: 'C#' }]],
    ['seven hashes are no heading', '####### x', [p('####### x')]],
    [
      'numbers are kept; a level-0 bullet after ordered items starts a new list',
      '3. three\n7. seven\n- bullet',
      [
        { kind: 'list', ordered: true, items: [{ level: 0, number: 3, text: 'three' }, { level: 0, number: 7, text: 'seven' }] },
        { kind: 'list', ordered: false, items: [{ level: 0, number: null, text: 'bullet' }] },
      ],
    ],
    [
      'a nested item, a continuation and a blank line before the next item',
      '- a\n  more\n  - b\n\n- c',
      [
        {
          kind: 'list',
          ordered: false,
          items: [{ level: 0, number: null, text: 'a more' }, { level: 1, number: null, text: 'b' }, { level: 0, number: null, text: 'c' }],
        },
      ],
    ],
    [
      'leading and trailing colons align a column',
      '|a|b|\n|:-|-:|\n|1|2|',
      [{ kind: 'table', header: ['a', 'b'], alignment: ['leading', 'trailing'], rows: [['1', '2']] }],
    ],
    ['a three-cell header over a two-cell delimiter stays a paragraph', '|a|b|c|\n|:-|-:|', [p('|a|b|c| |:-|-:|')]],
    [
      'rows are padded to the widest',
      'a|b\n-|-\n1|2|3',
      [{ kind: 'table', header: ['a', 'b', ''], alignment: [null, null, null], rows: [['1', '2', '3']] }],
    ],
    ['an escaped pipe stays in its cell', '|a|b|\n|-|-|\n|x \\| y|`p|q`|', [{ kind: 'table', header: ['a', 'b'], alignment: [null, null], rows: [['x | y', '`p|q`']] }]],
    ['an unclosed fence runs to the end', '```py\nx = 1\n\ny', [{ kind: 'code', language: 'py', text: 'x = 1\n\ny' }]],
    ['a backtick fence whose info holds a backtick is no fence', '``` a`b\ntext', [p('``` a`b text')]],
    ['a tilde fence may hold backticks in its info', '~~~ a`b\nx\n~~~~', [{ kind: 'code', language: 'a`b', text: 'x' }]],
    ['CR LF and CR are line feeds', 'a\r\nb\r\rc', [p('a b'), p('c')]],
    [
      'a quote takes lazy continuation lines',
      '> quoted\nlazy\n\nafter',
      [{ kind: 'quote', blocks: [p('quoted lazy')] }, p('after')],
    ],
  ])('%s', (_name, source, expected) => {
    expect(parseBlocks(source)).toEqual(expected);
  });

  it('nests quotes sixteen deep, then keeps the rest as one paragraph', () => {
    let blocks = parseBlocks(`${'>'.repeat(17)} deep\n${'>'.repeat(17)} still`);
    for (let level = 0; level < 16; level += 1) {
      expect(blocks).toHaveLength(1);
      const quote = blocks[0] as Extract<Block, { kind: 'quote' }>;
      expect(quote.kind).toBe('quote');
      blocks = quote.blocks;
    }
    expect(blocks).toEqual([p('> deep\n> still')]);
  });

  it.each<[string, string[]]>([
    ['|a|b|', ['a', 'b']],
    ['a|b', ['a', 'b']],
    ['| a |', ['a']],
    ['|', []],
    ['\\|a|', ['|a']],
    ['a\\b|c', ['a\\b', 'c']],
  ])('cells of %j', (line, cells) => {
    expect(tableCells(line)).toEqual(cells);
  });
});

describe('inline', () => {
  it.each<[string, string, Inline[]]>([
    ['an escaped star is literal', '\\*a\\*', [text('*a*')]],
    ['underscores inside a word are text', 'snake_case_name', [text('snake_case_name')]],
    [
      'a single star inside a double star',
      '**bold *em* end**',
      [{ kind: 'strong', c: [text('bold '), { kind: 'em', c: [text('em')] }, text(' end')] }],
    ],
    ['strike-through', '~~gone~~', [{ kind: 'del', c: [text('gone')] }]],
    ['one tilde is text', '~a~', [text('~a~')]],
    ['a run before a space opens nothing', '* a *', [text('* a *')]],
    ['a double-backtick span holds a backtick, one pad removed', '`` a`b ``', [{ kind: 'code', v: 'a`b' }]],
    ['an unclosed backtick is literal', '`a', [text('`a')]],
    ['http on a public host becomes https', '[x](http://example.com/a)', [link('https://example.com/a', text('x'))]],
    ['a loopback link shows its label only', 'see [x](http://127.0.0.1/) now', [text('see x now')]],
    ['a javascript link shows its label only', '[js](javascript:alert(1))', [text('js')]],
    ['an angle-bracketed target with a title', '[x](<https://example.com/a> "t")', [link('https://example.com/a', text('x'))]],
    [
      'an image is its label and its address, never loaded',
      '![p](https://example.com/p.png)',
      [text('p'), text(' (image source: ', true), link('https://example.com/p.png', text('https://example.com/p.png')), text(')', true)],
    ],
    [
      'an image without a label, from a refused address',
      '![](http://10.0.0.1/x.png)',
      [text('Image not displayed'), text(' (image source: ', true), text('http://10.0.0.1/x.png', true), text(')', true)],
    ],
    [
      'a link label holding a link keeps the inner link outside',
      '[a [b](https://b.example/) c](https://a.example/)',
      [link('https://a.example/', text('a ')), link('https://b.example/', text('b')), link('https://a.example/', text(' c'))],
    ],
    ['a label without a target is text', '[x] (y)', [text('[x] (y)')]],
  ])('%s', (_name, source, expected) => {
    expect(parseInline(source)).toEqual(expected);
  });

  it('keeps markers nested deeper than eight literal', () => {
    const nest = (levels: number): string => (levels === 0 ? 'x' : `[${levels} ${nest(levels - 1)}](https://a.io/)`);
    const count = (nodes: readonly Inline[]): number =>
      nodes.reduce((sum, node) => sum + (node.kind === 'link' ? 1 : 0) + (node.kind === 'text' || node.kind === 'code' ? 0 : count(node.c)), 0);
    const eight = parseInline(nest(8));
    expect(count(eight)).toBe(8);
    expect(plainText(eight)).not.toContain('](');
    const nine = parseInline(nest(9));
    expect(count(nine)).toBe(8);
    expect(plainText(nine)).toContain('[1 x](https://a.io/)');
  });
});

describe('tables of figures', () => {
  it('aligns a column of signed percentages right and tones them; a dash makes it left', () => {
    expect(columnAlignment(null, ['+2.5%', '-1.2%', ''])).toBe('trailing');
    expect(columnAlignment(null, ['+2.5%', '-1.2%', '', '—'])).toBe('leading');
    expect(columnAlignment('center', ['x'])).toBe('center');
    const [table] = readMarkdown('|a|\n|-|\n|+2.5%|\n|−1.2%|\n|—|');
    expect(table).toMatchObject({
      kind: 'table',
      alignment: ['leading'],
      rows: [[{ numeric: true, tone: 'gain' }], [{ numeric: true, tone: 'loss' }], [{ numeric: false }]],
    });
  });

  it.each<[string, boolean]>([
    ['₹1,234.50', true],
    ['12:30', true],
    ['3 × 4', true],
    ['—', false],
    ['', false],
    ['12 cr', false],
  ])('%j numeric-looking: %s', (cell, expected) => {
    expect(isNumericLooking(cell)).toBe(expected);
  });
});

describe('gaps', () => {
  it.each<[Block['kind'], Block['kind'], number]>([
    ['paragraph', 'heading', 18],
    ['heading', 'paragraph', 8],
    ['paragraph', 'list', 8],
    ['list', 'list', 4],
    ['paragraph', 'code', 14],
    ['rule', 'paragraph', 14],
    ['paragraph', 'paragraph', 12],
    ['quote', 'list', 12],
  ])('%s then %s: %i', (before, after, gap) => {
    expect(gapBetween(before, after)).toBe(gap);
  });
});

describe('lookup tables', () => {
  it('read random texts exactly as the plain walk does', () => {
    const alphabet = ['*', '_', '~', '`', '[', ']', '(', ')', '!', '\\', ' ', 'a', '1', 'https://x.io'];
    let seed = 7;
    const random = () => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed / 0x7fffffff;
    };
    for (let round = 0; round < 3000; round += 1) {
      const length = 1 + Math.floor(random() * 30);
      const source = Array.from({ length }, () => alphabet[Math.floor(random() * alphabet.length)]).join('');
      expect(parseInline(source), source).toEqual(parseInlinePlain(source));
    }
  });
});
