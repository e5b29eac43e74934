import { describe, expect, it } from 'vitest';
import { PlainNewsBrief } from '../../ops/schemas/research';
import { newsRead } from './news-read';

const words = { sure: { rumoured: 'Unconfirmed report', confirmed: 'Confirmed' }, effect: { up: 'read as favourable' }, touches: { valuation: 'the valuation' } };
const read = (fields: Record<string, unknown>) => newsRead(PlainNewsBrief.parse({ words, ...fields }));

describe('news read', () => {
  it.each([
    [{ headline: 'Buyback', source: 'ET', published: '2026-03-12T10:00:00Z', event: 'buyback', sure: 'unconfirmed', effect: 'up', touches: ['valuation', 'moat'] }, '2026-03-12 \u00b7 buyback \u00b7 Unconfirmed report; read as favourable; touches the valuation, moat'],
    [{ headline: 'Deal', sure: 'confirmed', moved_value: true, market_disagrees: true }, 'Confirmed; moved the value estimate; the market moved the other way'],
    [{ headline: 'Odd', sure: 'unknown', effect: 'sideways' }, ''],
  ])('item %j reads %j', (item, detail) => {
    expect(read({ says: 'News read.', items: [item] })!.items[0]!.detail).toBe(detail);
  });

  it('carries the lede, the count of the rest and the effect notes', () => {
    expect(read({ says: 'Two items.', items: [{ headline: 'H', why: 'Because', price_move: '+2% on the day' }], more: 3, value_effect: { says: 'Base moved 1%.' }, coverage: { says: 'Wire only.' } })).toEqual({
      says: 'Two items.',
      items: [{ source: 'Source: \u201cH\u201d', detail: '', why: 'Because', priceMove: '+2% on the day' }],
      more: '3 more in the stages below.',
      effects: ['Base moved 1%.', 'Wire only.'],
    });
  });

  it.each([[{ says: '' }], [{ says: '   ' }]])('has nothing to show for %j', (fields) => {
    expect(read(fields)).toBeNull();
  });
});
