// The Portfolio tab's work per overview tick: the ledger model over 1,000 holdings, and a chart's series plus
// geometry over 5,000 points, beside the 1,000 ms poll they must fit well inside; vitest prints each against the
// fastest. A benchmark, never a test.
import { bench, describe } from 'vitest';
import { chartGeometry } from '../../src/portfolio/chart/geometry';
import { chartSeries } from '../../src/portfolio/chart/series';
import { allocationGroups, currencySummaries, marketOpen, provenance, searchRows, sortRows, splitSections, type Row } from '../../src/portfolio/model';

const POLL_MS = 1_000;
const NOW = Date.parse('2026-03-02T04:30:00Z');

const holdings: Row[] = Array.from({ length: 1_000 }, (_, i) => ({
  id: i,
  symbol: `SYM${i}`,
  name: `Company ${i}`,
  exchange: i % 3 ? 'NSE' : 'BSE',
  venue: 'kite',
  asset_class: i % 50 ? 'equity' : 'cash',
  qty: 1 + (i % 17),
  avg_cost: 100 + i,
  cost: (100 + i) * (1 + (i % 17)),
  has_cost_basis: i % 4 !== 0,
  currency: i % 9 ? 'INR' : 'USD',
  price: i % 23 ? 110 + i : undefined,
  price_currency: i % 9 ? 'INR' : 'USD',
  price_source: i % 2 ? 'live' : 'stored',
  price_as_of: NOW / 1000 - i,
  market_value: (110 + i) * (1 + (i % 17)),
  gain: 10 * (1 + (i % 17)),
  day_change_pct: (i % 7) - 3,
  allocation_pct: 0.1,
  sparkline: Array.from({ length: 30 }, (_, k) => 100 + k + (i % 5)),
  spark_span: 'daily',
})) as unknown as Row[];

const points = Array.from({ length: 5_000 }, (_, i) => ({ ts: NOW / 1000 - (5_000 - i) * 300 - Math.floor(i / 75) * 60_000, close: 1_500 + Math.sin(i / 40) * 30 }));
const answer = { currency: 'INR', interval: '5minute', points, prev_close: 1_490, benchmark: { points: points.map((p) => ({ ts: p.ts, close: p.close * 14 })) } };
const item = { priceCurrency: 'INR', price: 1_512, priceTime: NOW / 1000, live: true };

describe('portfolio tick', () => {
  bench(`one poll interval, ${POLL_MS} ms (reference)`, () => {
    const end = performance.now() + POLL_MS;
    while (performance.now() < end);
  }, { iterations: 2, time: 0 });
  bench('ledger model, 1,000 holdings', () => {
    const sections = splitSections(holdings);
    sortRows(searchRows(sections.equities, 'nse'), { id: 'value', order: 'reverse' });
    provenance(sections.equities, NOW / 1000, marketOpen(NOW));
    currencySummaries(sections.equities);
    allocationGroups(sections.equities);
  }, { iterations: 20, time: 200 });
  for (const benchmarkOn of [false, true]) {
    bench(`chart series and geometry, 5,000 points${benchmarkOn ? ', with the benchmark' : ''}`, () => {
      const series = chartSeries(answer, item, 'w1', benchmarkOn);
      chartGeometry(series.drawn, series.benchmark, 760, 260, series.mode, 'w1', answer.prev_close, series.intraday);
    }, { iterations: 20, time: 200 });
  }
});
