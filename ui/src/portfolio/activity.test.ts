import { describe, expect, it } from 'vitest';
import { appendOlder, type Trade as Transaction, groupActivity, hasMorePages, istDateTitle, placeText, syncVenues, tradeText } from './activity';

const at = (iso: string) => Date.parse(iso) / 1000;
const page = (n: number, from = 0): Transaction[] => Array.from({ length: n }, (_, i) => ({ id: from + i, symbol: 'INFY' }));

describe('activity paging', () => {
  it.each([
    [100, true],
    [40, false],
    [0, false],
  ])('a page of %i offers more: %s', (n, more) => {
    expect(hasMorePages(page(n))).toBe(more);
  });

  it('appends only ids not already listed, comparing ids as text', () => {
    const list: Transaction[] = [{ id: 1 }, { id: '2' }];
    const merged = appendOlder(list, [{ id: '1' }, { id: 2 }, { id: 3 }, { id: 3 }, {}]);
    expect(merged.map((t) => t.id)).toEqual([1, '2', 3, undefined]);
  });
});

describe('activity grouping', () => {
  it.each([
    ['2026-03-02T22:00:00Z', '3 Mar 2026'],
    ['2026-03-02T18:29:59Z', '2 Mar 2026'],
    ['2026-03-02T18:30:00Z', '3 Mar 2026'],
    ['2026-09-04T04:00:00Z', '4 Sep 2026'],
  ])('%s falls on %s in India', (iso, title) => {
    expect(istDateTitle(Date.parse(iso))).toBe(title);
  });

  it('puts groups newest first by their first trade and keeps the answer order inside a group', () => {
    const groups = groupActivity([
      { id: 'a', executed_ts: at('2026-03-02T05:00:00Z') },
      { id: 'b', executed_ts: at('2026-03-03T05:00:00Z') },
      { id: 'c', executed_ts: at('2026-03-02T09:00:00Z') },
      { id: 'd', ts: at('2026-03-02T22:00:00Z') * 1000 },
    ]);
    expect(groups.map((g) => [g.title, g.transactions.map((t) => t.id)])).toEqual([
      ['3 Mar 2026', ['b', 'd']],
      ['2 Mar 2026', ['a', 'c']],
    ]);
  });
});

describe('activity rows', () => {
  it.each<[Transaction, string, string]>([
    [{ side: 'BUY', qty: 10, price: 1500, currency: 'INR', venue: 'kite', exchange: 'NSE' }, '+10.00 @ ₹1,500.00', 'KITE · NSE'],
    [{ side: 'sell', qty: 0.5, price: 190.25, currency: 'USD', exchange: 'NASDAQ' }, '\u22120.500000 @ $190.25', '— · NASDAQ'],
    [{ side: 'sell', qty: -3, price: 10 }, '\u22123.00 @ ₹10.00', '— · '],
  ])('reads %j as %s', (t, trade, place) => {
    expect(tradeText(t)).toBe(trade);
    expect(placeText(t)).toBe(place);
  });

  it('syncs every venue but the manual book, in order', () => {
    expect(syncVenues(['kite', 'manual', 'csv'])).toEqual(['kite', 'csv']);
    expect(syncVenues(['manual'])).toEqual([]);
  });
});
