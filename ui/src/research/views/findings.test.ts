import { describe, expect, it } from 'vitest';
import { findingKeys, findingLabel, force, rowCard, stageFindings, type FindingItem } from './findings';
import { newsHereRow } from './news-here';

const items = (stage: string, findings: unknown): FindingItem[] => {
  const view = stageFindings(stage, findings);
  if (view.kind !== 'items') throw new Error(`expected items, got ${view.kind}`);
  return view.items;
};

describe('findings walker', () => {
  it.each([
    ['missing', undefined],
    ['null', null],
    ['the text "{}"', '{}'],
    ['an empty object', {}],
    ['unreadable text', '{"upside_pct": 1'],
    ['a JSON list', '[1, 2]'],
    ['a number', 7],
  ])('%s has no findings', (_name, raw) => {
    expect(stageFindings('valuation', raw)).toEqual({ kind: 'empty' });
  });

  it('orders the stage keys first, the rest alphabetically without the special keys, then the news read', () => {
    const findings = {
      news_read: [{ status: 'none_material' }],
      zeta: 'z',
      verdict: 'undervalued',
      alpha: 'a',
      fair_value_range: { bear: 1, base: 2, bull: 3 },
      status: 'complete',
      gaps: [],
      pros: [{ point: 'p' }],
      top_risks: [{ risk: 'r' }],
      upside_pct: 4,
      five_forces: { rivalry: 3 },
    };
    expect(findingKeys('valuation', findings)).toEqual(['fair_value_range', 'upside_pct', 'verdict', 'alpha', 'zeta', 'news_read']);
    expect(findingKeys('industry', findings)).toEqual(['five_forces', 'alpha', 'upside_pct', 'verdict', 'zeta', 'news_read']);
    expect(findingKeys('unknown-stage', { b: 1, a: 2, news_read: [] })).toEqual(['a', 'b', 'news_read']);
  });

  it('reads the findings as JSON text as well as an object', () => {
    expect(items('valuation', '{"upside_pct": 12.345}')).toEqual([{ kind: 'kv', key: 'upside_pct', label: 'Upside to base', value: '12.3%' }]);
  });

  it.each([
    ['upside_pct', 12.345, 'kv', '12.3%'],
    ['market_share_pct', -0.04, 'kv', '0%'],
    ['market_share_pct', -3.25, 'kv', '-3.2%'],
    ['current_pe', 23.456, 'kv', '23.46'],
    ['ev_ebitda', 1234567.891, 'kv', '12,34,567.89'],
    ['verdict', 'undervalued', 'kv', 'undervalued'],
    ['auditor', 'x'.repeat(140), 'kv', 'x'.repeat(140)],
  ])('%s %j is a labelled value', (key, value, kind, shown) => {
    expect(items('valuation', { [key]: value })).toEqual([{ kind, key, label: findingLabel(key), value: shown }]);
  });

  it('makes narratives, bullets and row cards by the value shape, and nothing of other shapes', () => {
    const long = 'y'.repeat(141);
    const found = items('premortem', {
      premortem: long,
      kill_criteria: ['Margins fall', ' ', 'Debt doubles'],
      red_flags: [{ flag: 'Pledge', stage: 'management' }, 'loose text'],
      top_risks: { risk: 'Single customer', share_pct: 41.26 },
      bear_case: ['', ''],
      base_rate_note: true,
      odd: [1, 2],
      nested: { a: 1 },
      empty: '  ',
    });
    expect(found).toEqual([
      { kind: 'narrative', key: 'premortem', label: 'Premortem', text: long },
      { kind: 'rows', key: 'top_risks', label: 'Top risks', rows: [{ title: 'Single customer', figures: [{ label: 'Share', value: '41.3%' }], lines: [], paragraphs: [] }] },
      { kind: 'bullets', key: 'kill_criteria', label: 'Kill criteria', items: ['Margins fall', 'Debt doubles'] },
      { kind: 'rows', key: 'red_flags', label: 'Red Flags', rows: [{ title: 'Pledge', figures: [], lines: [{ label: 'Stage', value: 'management' }], paragraphs: [] }] },
    ]);
  });

  it('keeps a special key that holds texts as bullets', () => {
    expect(items('synthesis', { pros: ['Cash rich'] })).toEqual([{ kind: 'bullets', key: 'pros', label: 'Pros', items: ['Cash rich'] }]);
  });

  it('draws a fair-value range only with three numbers', () => {
    expect(items('valuation', { fair_value_range: { bear: 900, base: 1200, bull: 1500 } })).toEqual([
      { kind: 'fairValue', key: 'fair_value_range', label: 'Fair value (Stage 6)', bear: 900, base: 1200, bull: 1500 },
    ]);
    expect(items('valuation', { fair_value_range: { bear: 900, base: '1200', bull: 1500 } })).toEqual([]);
  });

  it('shows an abstained stage with its gaps only', () => {
    expect(stageFindings('moat', { status: 'insufficient_data', gaps: [{ field: 'rating', reason: 'No filings' }], rating: 'wide' })).toEqual({
      kind: 'abstained',
      gaps: [{ title: 'rating', figures: [], lines: [{ label: 'Reason', value: 'No filings' }], paragraphs: [] }],
    });
    expect(stageFindings('moat', { status: 'insufficient_data', gaps: 'No annual report on file' })).toEqual({ kind: 'abstained', gaps: 'No annual report on file' });
    expect(stageFindings('moat', { status: 'insufficient_data' })).toEqual({ kind: 'abstained', gaps: null });
  });

  it('passes the news blocks through', () => {
    const found = items('valuation', {
      news_adjustment: { applied: 'yes', effect_on_base_pct: 1.25 },
      news_read: { status: 'reported', source: 'Wire', headline: 'Order win', direction: 'Positive', affects: 'upside_pct' },
    });
    expect(found.map((entry) => entry.kind)).toEqual(['newsAdjustment', 'news']);
    expect(found[1]).toEqual({ kind: 'news', key: 'news_read', rows: [{ kind: 'item', source: 'Wire: \u201cOrder win\u201d', detail: 'Reported by the press \u00b7 read as favourable \u00b7 affects upside to base', soWhat: null }] });
  });
});

describe('finding labels', () => {
  it.each([
    ['roic_pct', 'ROIC'],
    ['upside_pct', 'Upside to base'],
    ['related_party_txn_pct', 'Related-party txns'],
    ['market_cap_pct', 'Market Cap'],
    ['pct_of_sales', 'Of Sales'],
    ['price_raise_5pct', 'Price Raise 5pct'],
    ['moat_sources', 'Moat Sources'],
    ['constructor', 'Constructor'],
  ])('%s → %s', (key, label) => {
    expect(findingLabel(key)).toBe(label);
  });
});

describe('five forces', () => {
  it.each([
    [3.6, 'Moderate (4)', 80, 'exception'],
    [1.4, 'Weak (1)', 20, 'supported'],
    [1.6, 'Weak (2)', 40, 'bounded'],
    [4, 'Strong (4)', 80, 'exception'],
    [7, 'Strong (7)', 100, 'exception'],
    [-2, 'Weak (-2)', 0, 'supported'],
    [-0.2, 'Weak (0)', 0, 'supported'],
    ['high (4)', 'High (4)', 80, 'exception'],
    ['moderate', 'Moderate', null, 'neutral'],
  ])('%j reads %s', (value, wording, widthPct, outcome) => {
    expect(force('buyer_power', value)).toEqual({ label: 'Buyer Power', wording, widthPct, outcome });
  });

  it('lists the present forces in their order under "Five forces"', () => {
    const [entry] = items('industry', { five_forces: { supplier_power: 2, rivalry: 4.2, other: 3, substitutes: null } });
    expect(entry).toMatchObject({ kind: 'forces', label: 'Five forces' });
    expect(entry?.kind === 'forces' && entry.forces.map((f) => [f.label, f.wording])).toEqual([
      ['Rivalry', 'Strong (4)'],
      ['Supplier Power', 'Moderate (2)'],
    ]);
  });
});

describe('row cards', () => {
  it.each([
    [{ segment: 'IT', name: 'Digital', share_pct: 60 }, 'Digital', ['Segment IT']],
    [{ note: '', detail: 'First text', other: 'Second' }, 'First text', ['Other Second']],
    [{ year: 2024 }, '', []],
    [{ name: 'Same', alias: 'Same', owner: null, flag: false }, 'Same', []],
  ])('%j has the title %j', (record, title, lines) => {
    const card = rowCard(record);
    expect(card.title).toBe(title);
    expect(card.lines.map((line) => `${line.label} ${line.value}`)).toEqual(lines);
  });

  it('writes a long text as a paragraph and numbers as figures', () => {
    const long = 'z'.repeat(160);
    expect(rowCard({ name: 'A', why: long, short: 'z'.repeat(159), growth_pct: 7.25, value: 3.14159 })).toEqual({
      title: 'A',
      figures: [
        { label: 'Growth', value: '7.2%' },
        { label: 'Value', value: '3.14' },
      ],
      lines: [{ label: 'Short', value: 'z'.repeat(159) }],
      paragraphs: [`Why: ${long}`],
    });
  });
});

describe('what the news did here', () => {
  const label = (key: string) => findingLabel(key);
  it.each([
    [{ status: 'NONE_MATERIAL', headline: 'ignored' }, { kind: 'none' }],
    [
      { status: 'Confirmed', source: ' NSE ', headline: 'Buyback', published: '2026-02-27T09:00:00Z', direction: 'negative', affects: 'roic_pct', reaction_read: 'Market_Disagrees', so_what: 'Less cash.' },
      { kind: 'item', source: 'NSE: \u201cBuyback\u201d', detail: '2026-02-27 \u00b7 Confirmed by the company or a regulator \u00b7 read as unfavourable \u00b7 affects roic \u00b7 the market moved the other way', soWhat: 'Less cash.' },
    ],
    [
      { status: 'rumoured', direction: 'neutral', affects: 'None', headline: 'Talk' },
      { kind: 'item', source: 'Source: \u201cTalk\u201d', detail: 'Unconfirmed \u00b7 no clear effect', soWhat: null },
    ],
    [{ status: 'weird', direction: 7, headline: 3 }, { kind: 'item', source: 'Source: \u201c\u201d', detail: '', soWhat: null }],
  ])('%j', (row, view) => {
    expect(newsHereRow(row, label)).toEqual(view);
  });
});
