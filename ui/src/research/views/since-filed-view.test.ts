import { describe, expect, it } from 'vitest';
import { Freshness, SinceFiled, SinceFiledEvent } from '../../ops/schemas/research';
import { agedStagesLine, eventView, lastCheckedTs, priceMoveLine, rereadTooltip, sinceChange } from './since-filed-view';

describe('since-filed lines', () => {
  it.each([
    [0, '+0.0%'],
    [3.25, '+3.3%'],
    [-1.44, '-1.4%'],
  ])('change %j reads %j with an ASCII sign', (value, text) => {
    expect(sinceChange(value)).toBe(text);
  });

  it.each([
    [{ says: 's', price_change_since_filed_pct: -4.2, index_change_since_filed_pct: 1 }, 'Since it was filed the share has moved -4.2%, and the index +1.0%.'],
    [{ says: 's', price_change_since_filed_pct: 2 }, 'Since it was filed the share has moved +2.0%.'],
    [{ says: 's', index_change_since_filed_pct: 2 }, null],
  ])('price move of %j', (fields, line) => {
    expect(priceMoveLine(Freshness.parse(fields))).toBe(line);
  });

  it('takes the check time of the news check before the freshness one', () => {
    expect(lastCheckedTs(SinceFiled.parse({ checked_ts: 5 }), Freshness.parse({ says: '', last_checked_ts: 9 }))).toBe(5);
    expect(lastCheckedTs(SinceFiled.parse({}), Freshness.parse({ says: '', last_checked_ts: 9 }))).toBe(9);
    expect(lastCheckedTs(null, null)).toBeNull();
  });

  it.each([
    [{ id: 'a', kind: 'news', headline: 'Deal', source: 'BSE', event_label: 'Deal win', says: 'Adds visibility.', matches: [{ rule: 'r', label: 'Large deal' }] }, { title: 'BSE: \u201cDeal\u201d', label: 'Deal win', says: 'Adds visibility.', matches: ['Matched: Large deal'] }],
    [{ id: 'b', kind: 'macro', headline: 'Repo cut', source: 'RBI', event_label: 'other', says: 'hidden' }, { title: 'Repo cut', label: null, says: null, matches: [] }],
    [{ id: 'c', headline: 'Rumour' }, { title: 'Source: \u201cRumour\u201d', label: null, says: null, matches: [] }],
  ])('event %j', (fields, view) => {
    expect(eventView(SinceFiledEvent.parse(fields))).toEqual(view);
  });

  it('names the aged and reopened stages by their short names', () => {
    expect(agedStagesLine(SinceFiled.parse({ aged_stages: [{ stage: 'catalysts' }, { stage: 'custom_stage' }] }))).toMatch(/^Parts of this research that predate these events: \S.*, custom_stage\.$/);
    expect(agedStagesLine(SinceFiled.parse({}))).toBeNull();
    expect(rereadTooltip(['custom_stage'])).toBe('Reopen custom_stage. Every other stage and every receipt is kept, and the previous verdict stays on record. Nothing runs until you press Start.');
  });
});
