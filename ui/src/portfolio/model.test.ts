import { describe, expect, it } from 'vitest';
import {
  allocationGroups,
  allocationLabel,
  clickHeader,
  columnHeaders,
  currencySummaries,
  dayMoveAmount,
  densityFor,
  dossierStatus,
  holdingKey,
  marketOpen,
  provenance,
  searchRows,
  sortRows,
  trendBaseline,
  trendMove,
  type Row,
} from './model';

const row = (fields: Partial<Row> & { symbol: string }): Row => ({ ...fields }) as Row;

describe('market hours in India Standard Time', () => {
  it.each([
    ['Monday 09:15 IST', '2026-03-02T03:45:00Z', true],
    ['Monday 15:30 IST', '2026-03-02T10:00:00Z', true],
    ['Monday 09:14 IST', '2026-03-02T03:44:00Z', false],
    ['Monday 15:31 IST', '2026-03-02T10:01:00Z', false],
    ['Saturday 11:00 IST', '2026-03-07T05:30:00Z', false],
    ['Friday 23:00 Los Angeles = Saturday 12:30 IST', '2026-03-07T07:00:00Z', false],
  ])('%s', (_name, at, open) => {
    expect(marketOpen(Date.parse(at))).toBe(open);
  });
});

describe('derived row values', () => {
  it('joins the holding key with empty parts for missing fields', () => {
    expect(holdingKey(row({ symbol: 'INFY', exchange: 'NSE', venue: 'kite', id: 7 }))).toBe('kite:NSE:INFY:7');
    expect(holdingKey(row({ symbol: 'INFY' }))).toBe('::INFY:');
  });

  it.each([
    ['tape uses the previous close', { spark_span: 'tape', price: 110, day_change_pct: 10, sparkline: [101, 110] }, 100, 10],
    ['daily uses the first point', { spark_span: 'daily', sparkline: [50, 55] }, 50, 10],
    ['a day change of -100 gives no tape baseline', { spark_span: 'tape', price: 1, day_change_pct: -100, sparkline: [1, 2] }, null, null],
    ['one point gives no baseline', { spark_span: 'daily', sparkline: [5] }, null, null],
  ])('%s', (_name, fields, baseline, move) => {
    const r = row({ symbol: 'X', ...(fields as Partial<Row>) });
    const got = trendBaseline(r);
    if (baseline === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(baseline, 9);
    const m = trendMove(r);
    if (move === null) expect(m).toBeNull();
    else expect(m).toBeCloseTo(move, 9);
  });

  it('gives no day move at -100 and the difference otherwise', () => {
    expect(dayMoveAmount(row({ symbol: 'X', market_value: 110, day_change_pct: 10 }))).toBeCloseTo(10, 9);
    expect(dayMoveAmount(row({ symbol: 'X', market_value: 110, day_change_pct: -100 }))).toBeNull();
  });
});

describe('price provenance', () => {
  const monday1000 = Date.parse('2026-03-02T04:30:00Z') / 1000;
  const monday1600 = Date.parse('2026-03-02T10:30:00Z') / 1000;
  const stored = (asOf: number) => [
    row({ symbol: 'A', asset_class: 'equity', price: 1, price_source: 'close', price_as_of: asOf }),
    row({ symbol: 'B', asset_class: 'equity', price: 2, price_source: 'cache', price_as_of: asOf + 10 }),
  ];
  it.each([
    ['stored in market hours', stored(monday1000 - 600), monday1000, true, 'STALE PRICES'],
    ['stored after the close', stored(monday1600 - 600), monday1600, false, 'STORED / LAST CLOSE'],
    ['stored more than four days old', stored(monday1600 - 345_601), monday1600, false, 'STALE PRICES'],
    ['stored exactly four days old', stored(monday1600 - 345_600), monday1600, false, 'STORED / LAST CLOSE'],
    [
      'one live of three',
      [
        row({ symbol: 'A', asset_class: 'equity', price: 1, price_source: 'live' }),
        row({ symbol: 'B', asset_class: 'equity', price: 1, price_source: 'close' }),
        row({ symbol: 'C', asset_class: 'equity', price: 1 }),
      ],
      monday1000,
      true,
      'PARTLY LIVE',
    ],
    ['all cash priced', [row({ symbol: 'INR', asset_class: 'cash', market_value: 5 })], monday1000, true, 'RECORDED BALANCES'],
    ['all cash unpriced', [row({ symbol: 'INR', asset_class: 'cash' })], monday1000, true, 'NOT PRICED'],
    ['all live', [row({ symbol: 'A', asset_class: 'equity', price: 1, price_source: 'spot' })], monday1000, true, 'LIVE'],
  ])('%s', (_name, rows, now, open, label) => {
    expect(provenance(rows, now, open).label).toBe(label);
  });

  it('counts priced rows and lists distinct sources in order', () => {
    const p = provenance(stored(100), 200, false);
    expect(p).toMatchObject({ total: 2, priced: 2, live: 0, oldest: 100, sources: ['cache', 'close'] });
  });
});

describe('currency summaries', () => {
  it('puts INR before USD and withholds an unknown currency', () => {
    const out = currencySummaries([
      row({ symbol: 'AAPL', price_currency: 'USD', market_value: 10 }),
      row({ symbol: 'X', market_value: 5 }),
      row({ symbol: 'INFY', price_currency: 'inr ', market_value: 20 }),
    ]);
    expect(out.map((s) => s.currency)).toEqual(['INR', 'USD', '—']);
    expect(out[2]!.covered).toBe(0);
  });

  it('gives no gain when two of three have cost, and does not count a cost in another currency', () => {
    const [usd] = currencySummaries([
      row({ symbol: 'A', price_currency: 'USD', market_value: 10, has_cost_basis: true, cost: 8 }),
      row({ symbol: 'B', price_currency: 'USD', market_value: 10, has_cost_basis: true, cost: 8 }),
      row({ symbol: 'C', price_currency: 'USD', currency: 'EUR', market_value: 10, has_cost_basis: true, cost: 8 }),
    ]);
    expect(usd).toMatchObject({ covered: 2, invested: 16, gain: null, gainPct: null, fullCost: false });
  });

  it('gives a gain without a percent when invested is 0, and sums the day move', () => {
    const [inr] = currencySummaries([
      row({ symbol: 'A', price_currency: 'INR', market_value: 110, has_cost_basis: true, cost: 0, day_change_pct: 10 }),
    ]);
    expect(inr).toMatchObject({ gain: 110, gainPct: null, fullCost: true, fullDay: true });
    expect(inr!.dayMove).toBeCloseTo(10, 9);
    expect(inr!.dayPct).toBeCloseTo(10, 9);
  });
});

describe('allocation', () => {
  it('keeps five slices and sums the rest into Other, summing one symbol and leaving out zero', () => {
    const values: [string, number][] = [
      ['A', 30], ['B', 20], ['C', 15], ['D', 10], ['E', 10], ['F', 10], ['G', 5], ['A', 0], ['Z', 0],
    ];
    const [group] = allocationGroups(values.map(([symbol, v]) => row({ symbol, market_value: v, price_currency: 'INR' })));
    expect(group!.slices.map((s) => s.symbol)).toEqual(['A', 'B', 'C', 'D', 'E', 'Other']);
    expect(group!.slices[5]!.percent).toBeCloseTo(15, 9);
    const [summed] = allocationGroups([
      row({ symbol: 'INFY', market_value: 34, price_currency: 'INR' }),
      row({ symbol: 'TCS', market_value: 33, price_currency: 'INR' }),
      row({ symbol: 'TCS', market_value: 33, price_currency: 'INR' }),
    ]);
    expect(allocationLabel(summed!.slices)).toBe('Allocation: TCS 66 percent, INFY 34 percent');
  });

  it('keeps currency codes as given', () => {
    const groups = allocationGroups([
      row({ symbol: 'A', market_value: 1, price_currency: 'usd' }),
      row({ symbol: 'B', market_value: 1, price_currency: 'USD' }),
    ]);
    expect(groups.map((g) => g.currency)).toEqual(['USD', 'usd']);
  });
});

describe('search and sort', () => {
  const rows = [
    row({ symbol: 'TCS', exchange: 'NSE', price: 10 }),
    row({ symbol: 'AAPL', exchange: 'NASDAQ' }),
    row({ symbol: 'INFY', exchange: 'NSE', price: 30 }),
    row({ symbol: 'MSFT', exchange: 'NASDAQ' }),
  ];

  it.each([
    ['nse', ['TCS', 'INFY']],
    [' TCS ', ['TCS']],
    ['', ['TCS', 'AAPL', 'INFY', 'MSFT']],
  ])('query %j', (query, symbols) => {
    expect(searchRows(rows, query).map((r) => r.symbol)).toEqual(symbols);
  });

  it.each([
    ['reverse', ['INFY', 'TCS', 'AAPL', 'MSFT']],
    ['forward', ['AAPL', 'MSFT', 'TCS', 'INFY']],
  ] as const)('price %s keeps missing prices stable at the far end', (order, symbols) => {
    expect(sortRows(rows, { id: 'price', order }).map((r) => r.symbol)).toEqual(symbols);
  });

  it('flips the active header and starts another at its first order', () => {
    expect(clickHeader({ id: 'price', order: 'reverse' }, 'price')).toEqual({ id: 'price', order: 'forward' });
    expect(clickHeader({ id: 'price', order: 'forward' }, 'holding')).toEqual({ id: 'holding', order: 'forward' });
    expect(clickHeader({ id: 'holding', order: 'forward' }, 'value')).toEqual({ id: 'value', order: 'reverse' });
  });
});

describe('density', () => {
  it.each([
    [1060, 1, 'wide'],
    [1059, 1, 'medium'],
    [890, 1, 'medium'],
    [520, 1, 'compact'],
    [519, 1, 'tight'],
    [1378, 1.3, 'wide'],
    [1377, 1.3, 'medium'],
  ])('%d px at zoom %d', (width, zoom, density) => {
    expect(densityFor(width, zoom)).toBe(density);
  });

  it.each([
    ['wide', ['tape', 'tape'], { price: 'PRICE', value: 'VALUE', trend: 'TAPE' }],
    ['compact', ['daily', 'daily'], { price: 'PRICE / DAY', value: 'VALUE / GAIN', trend: '30D' }],
    ['medium', ['tape', 'daily'], { price: 'PRICE', value: 'VALUE', trend: 'TREND' }],
  ] as const)('%s headers', (density, spans, headers) => {
    expect(columnHeaders(density, spans.map((s) => row({ symbol: 'X', spark_span: s })))).toEqual(headers);
  });
});

describe('dossier status', () => {
  it.each([
    [undefined, 'none yet'],
    [{ status: 'invalidated' }, 'on hold'],
    [{ status: 'running' }, 'in progress'],
    [{ status: 'complete', freshness: { state: 'out_of_date' } }, 'complete · out of date'],
    [{ status: 'complete', freshness: { state: 'new_since_filed' } }, 'complete · news since'],
    [{ status: 'complete', freshness: { state: 'fresh' } }, 'complete'],
  ])('%j', (dossier, words) => {
    expect(dossierStatus(dossier ? [{ subject: 'INFY', ...dossier }] : [], 'INFY')).toBe(words);
  });
});
