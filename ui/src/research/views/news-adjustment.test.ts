import { describe, expect, it } from 'vitest';
import { newsAdjustment } from './news-adjustment';

describe('news and the value estimate', () => {
  it.each([
    [{ applied: 'YES', effect_on_base_pct: -2.26, basis: 'Order win', scenario: 'base', confidence: 'medium' }, { lede: 'News moved the numbers.', effect: 'Effect on the middle case: -2.3%', lines: ['Rests on: Order win', 'Scenario: base', 'Confidence: medium'] }],
    [{ applied: 'yes', effect_on_base_pct: '3' }, { lede: 'News moved the numbers.', effect: null, lines: [] }],
    [{ applied: 'no', effect_on_base_pct: 4, confidence: 0.6 }, { lede: 'News was considered, and the numbers were left alone.', effect: null, lines: ['Confidence: 0.6'] }],
    [{ applied: true, basis: { nested: 1 } }, { lede: 'News was considered, and the numbers were left alone.', effect: null, lines: [] }],
  ])('%j', (adjustment, view) => {
    expect(newsAdjustment(adjustment)).toEqual(view);
  });
});
