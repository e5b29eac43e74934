import { describe, expect, it } from 'vitest';
import { contextMeter } from './context-meter';
import { hasOlder, olderPage } from './paging';
import {
  conversationText,
  displayRows,
  durableTurns,
  filterTranscript,
  mergeDurable,
  reconcileTurns,
  type DurableMessage,
  type Turn,
} from './transcript';

const m = (role: string, content: string, id?: number, ts: number | null = 1_700_000_000): DurableMessage => ({ id, role, content, ts });

describe('transcript filter', () => {
  it.each<[string, DurableMessage[], string[]]>([
    [
      'an IPO prompt hides itself and the replies up to the next question',
      [m('user', 'hi'), m('assistant', 'hello'), m('user', 'Continue the IPO research dossier for Acme Ltd (offering_id 42)'), m('assistant', 'stage 1'), m('assistant', 'stage 2'), m('user', 'next'), m('assistant', 'answer')],
      ['hi', 'hello', 'next', 'answer'],
    ],
    ['a research prompt too', [m('user', 'Continue the research dossier for INFY'), m('assistant', 'x')], []],
    ['a reply before any question and every system message are hidden', [m('assistant', 'orphan'), m('system', 's'), m('user', 'q'), m('system', 's2'), m('assistant', 'a')], ['q', 'a']],
    ['other roles are dropped', [m('user', 'q'), m('tool', 't'), m('assistant', 'a')], ['q', 'a']],
  ])('%s', (_name, messages, shown) => {
    expect(filterTranscript(messages).map((message) => message.content)).toEqual(shown);
  });
});

describe('durable merge and turn ids', () => {
  it('gives two identical id-less messages ":0" and ":1", and keeps both on a reload', () => {
    const twins = [m('user', 'same', undefined, 5), m('user', 'same', undefined, 5)];
    const merged = mergeDurable(mergeDurable([], twins), twins);
    expect(durableTurns(merged).map((turn) => turn.id)).toEqual(['["user",5,"same"]:0', '["user",5,"same"]:1']);
  });

  it('replaces by id, orders by id, and by time where an id is missing', () => {
    const merged = mergeDurable([m('user', 'b', 2, 20), m('user', 'old', 1, 10)], [m('user', 'new', 1, 10), m('user', 'loose', undefined, 15)]);
    expect(merged.map((message) => message.content)).toEqual(['new', 'loose', 'b']);
    expect(durableTurns([m('user', 'q', 7, null)])[0]).toEqual({ id: 'h7', durableId: 7, role: 'user', content: 'q', ts: 0 });
  });
});

describe('local-turn reconciliation', () => {
  const stored = (id: number, role: 'user' | 'assistant', content: string, ts: number): Turn => ({ id: `h${id}`, durableId: id, role, content, ts });
  const local = (id: string, role: Turn['role'], content: string, ts: number, afterDurableId = 10): Turn => ({ id, role, content, ts, afterDurableId });

  it.each<[string, Turn[], Turn[], string[]]>([
    ['a stored copy with a newer id, at most 5 s older, shows once under the local id', [stored(11, 'assistant', 'r', 96_000)], [local('a1', 'assistant', 'r', 100_000)], ['a1']],
    ['a copy more than 5 s older does not pair', [stored(11, 'assistant', 'r', 94_999)], [local('a1', 'assistant', 'r', 100_000)], ['h11', 'a1']],
    ['a copy the view already knew does not pair', [stored(10, 'assistant', 'r', 100_000)], [local('a1', 'assistant', 'r', 100_000)], ['h10', 'a1']],
    [
      'an unpaired local turn goes right after the local turn placed before it',
      [stored(11, 'user', 'q', 100_000), stored(12, 'user', 'other', 100_500)],
      [local('u1', 'user', 'q', 100_000), local('a1', 'assistant', 'r', 101_000)],
      ['u1', 'a1', 'h12'],
    ],
    ['the first local turn goes before a later paired one', [stored(11, 'assistant', 'r', 100_000)], [local('u1', 'user', 'q', 99_000), local('a1', 'assistant', 'r', 100_000)], ['u1', 'a1']],
    ['error turns never pair', [stored(11, 'user', 'x', 100_000)], [local('e1', 'error', 'x', 100_000)], ['h11', 'e1']],
  ])('%s', (_name, durable, locals, ids) => {
    expect(reconcileTurns(durable, locals).map((turn) => turn.id)).toEqual(ids);
  });
});

describe('rows', () => {
  it('marks India days and gives each reply its question', () => {
    const now = Date.UTC(2025, 8, 4, 19, 0); // 00:30 IST on 5 Sep
    const turns: Turn[] = [
      { id: 'a', role: 'user', content: 'q1', ts: Date.UTC(2025, 8, 4, 18, 29, 10) }, // 23:59:10 IST, 4 Sep
      { id: 'b', role: 'assistant', content: 'r1', ts: Date.UTC(2025, 8, 4, 18, 29, 20) },
      { id: 'c', role: 'user', content: 'q2', ts: Date.UTC(2025, 8, 4, 18, 35) }, // 00:05 IST, 5 Sep
      { id: 'd', role: 'assistant', content: 'r2', ts: Date.UTC(2025, 8, 4, 18, 36) },
    ];
    expect(displayRows(turns, now).map((row) => [row.dayMark, row.question, row.opening])).toEqual([
      ['YESTERDAY', null, true],
      [null, 'q1', false],
      ['TODAY', null, false],
      [null, 'q2', false],
    ]);
    const text = conversationText(turns.slice(0, 2), now);
    expect(text).toBe('**You** · 04 Sep 23:59 IST\n\nq1\n\n---\n\n**Corva** · 04 Sep 23:59 IST\n\nr1');
  });
});

describe('context meter and paging', () => {
  it.each<[Parameters<typeof contextMeter>[0], string | null, string | null]>([
    [{ total_estimate: 12_345, soft_budget: 20_000 }, '12k/20k tokens', '12345 of 20000 tokens on the next turn.'],
    [{ total_estimate: 1_500, soft_budget: 9_960, hard_capped: true }, '1.5k/10.0k tokens', '1500 of 9960 tokens on the next turn — at the hard cap; older turns are being dropped.'],
    [{ total_estimate: 900, soft_budget: 1000, compacted: true }, '900/1.0k tokens', '900 of 1000 tokens on the next turn — older turns have been compacted into a summary.'],
    [{ total_estimate: 10, soft_budget: 0 }, null, null],
    [{ soft_budget: 100 }, null, null],
  ])('%j', (context, label, description) => {
    const meter = contextMeter(context);
    expect(meter?.label ?? null).toBe(label);
    expect(meter?.description ?? null).toBe(description);
  });

  it('grows the newest page to 500, then pages before the oldest id', () => {
    const asked: [number, number | undefined][] = [];
    let size = 100;
    for (let press = 0; press < 5; press += 1) {
      const next = olderPage(size, 41);
      asked.push([next.limit, next.beforeId]);
      size = next.limit;
    }
    expect(asked).toEqual([[200, undefined], [300, undefined], [400, undefined], [500, undefined], [500, 41]]);
    expect(hasOlder({ messages: new Array(100) }, 100)).toBe(true);
    expect(hasOlder({ messages: [], raw_count: 99 }, 100)).toBe(false);
    expect(hasOlder({ messages: new Array(100), has_more: false }, 100)).toBe(false);
  });
});

describe('virtual window', () => {
  it('renders 100 rows whole and windows 101', async () => {
    const { rowWindow, estimatedHeight } = await import('./virtual');
    expect(rowWindow(new Array(100).fill(100), 0, 800)).toEqual({ start: 0, end: 100, before: 0, after: 0 });
    const window = rowWindow(new Array(101).fill(100), 5000, 800);
    expect(window).toEqual({ start: 42, end: 66, before: 4200, after: 3500 });
    expect(rowWindow(new Array(150).fill(100), 0, 800)).toMatchObject({ start: 0, end: 16 });
    expect(estimatedHeight('x'.repeat(130))).toBe(144);
    expect(estimatedHeight('x'.repeat(100_000))).toBe(900);
  });
});
