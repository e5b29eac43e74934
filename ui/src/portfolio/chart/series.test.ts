import { describe, expect, it } from 'vitest';
import { BENCHMARK_WARNING, chartSeries, parsePoints, rebase, type ChartAnswerInput, type ChartFigures } from './series';

const pts = (...closes: number[]) => closes.map((close, i) => ({ ts: 1000 + i * 60, close }));
const closes = (points: readonly { close: number }[]) => points.map((p) => Number(p.close.toFixed(6)));
const ITEM: ChartFigures = { priceCurrency: 'INR', price: 120, priceTime: 5000, live: true };

describe('chart points', () => {
  it('reads milliseconds as seconds and drops points without a positive time or a finite close', () => {
    expect(parsePoints([{ ts: 1_772_400_000_000, close: 1 }, { ts: 0, close: 2 }, { ts: 5, close: null }, { ts: 7, close: 3, raw_close: 30 }])).toEqual([
      { t: 1_772_400_000, close: 1 },
      { t: 7, close: 3, raw: 30 },
    ]);
  });

  it.each([
    [[100, 110], [0, 10]],
    [[0, 5], []],
    [[-1, 5], []],
    [[], []],
  ])('re-bases %j to %j', (input, output) => {
    expect(closes(rebase(parsePoints(pts(...input))))).toEqual(output);
  });
});

describe('chart series', () => {
  const cases: [string, ChartAnswerInput, boolean, { mode: string; drawn: number[]; absolute: number[]; warning: string | null }][] = [
    ['plain prices', { points: pts(100, 110) }, false, { mode: 'absolute', drawn: [100, 110], absolute: [100, 110], warning: null }],
    ['normalized with P equal to R is absolute', { normalized: true, points: pts(100, 110), raw_points: pts(100, 110), benchmark: { points: pts(50, 55) } }, true,
      { mode: 'percent', drawn: [0, 10], absolute: [100, 110], warning: null }],
    ['normalized percentages take prices from R', { normalized: true, points: pts(0, 10), raw_points: pts(200, 220), benchmark: { points: pts(0, 5) } }, true,
      { mode: 'percent', drawn: [0, 10], absolute: [200, 220], warning: null }],
    ['normalized percentages without R take raw_close', { normalized: true, points: [{ ts: 1000, close: 0, raw_close: 80 }, { ts: 1060, close: 25, raw_close: 100 }] }, false,
      { mode: 'absolute', drawn: [80, 100], absolute: [80, 100], warning: null }],
    ['a benchmark starting at 0 stays absolute with the warning', { points: pts(100, 110), benchmark: { points: pts(0, 5) } }, true,
      { mode: 'absolute', drawn: [100, 110], absolute: [100, 110], warning: BENCHMARK_WARNING }],
    ['the switch off never compares', { points: pts(100, 110), benchmark: { points: pts(50, 55) } }, false,
      { mode: 'absolute', drawn: [100, 110], absolute: [100, 110], warning: null }],
  ];
  it.each(cases)('%s', (_name, answer, on, expected) => {
    const series = chartSeries(answer, { ...ITEM, live: false }, 'm1', on);
    expect({ mode: series.mode, drawn: closes(series.drawn), absolute: closes(series.absolute), warning: series.warning }).toEqual(expected);
    expect(series.benchmark.length > 0).toBe(series.mode === 'percent');
  });

  it.each<[string, ChartAnswerInput, ChartFigures, 'd1' | 'm1', boolean]>([
    ['1D, live, same currency, later price', { currency: ' inr ', points: pts(100, 110) }, ITEM, 'd1', true],
    ['quoted in another currency', { currency: 'USD', points: pts(100, 110) }, ITEM, 'd1', false],
    ['a long range', { currency: 'INR', points: pts(100, 110) }, ITEM, 'm1', false],
    ['a remembered price', { currency: 'INR', points: pts(100, 110) }, { ...ITEM, live: false }, 'd1', false],
    ['a price no later than the last point', { currency: 'INR', points: pts(100, 110) }, { ...ITEM, priceTime: 1060 }, 'd1', false],
    ['no answer currency', { points: pts(100, 110) }, ITEM, 'd1', false],
  ])('live tail: %s', (_name, answer, item, range, tail) => {
    const series = chartSeries(answer, item, range, false);
    expect(series.tail).toBe(tail);
    expect(series.drawn).toHaveLength(tail ? 3 : 2);
    if (tail) expect(series.drawn[2]).toEqual({ t: 5000, close: 120 });
  });

  it.each<[ChartAnswerInput, 'd1' | 'w1' | 'm1', boolean, boolean, number | null]>([
    [{ points: pts(100, 110) }, 'd1', false, true, 100],
    [{ points: pts(100, 110), prev_close: 95 }, 'd1', false, true, 95],
    [{ points: pts(100, 110), prev_close: 95 }, 'm1', false, false, 100],
    [{ points: pts(100, 110), interval: 'day' }, 'w1', false, false, 100],
    [{ points: pts(100, 110), interval: '30minute' }, 'm1', false, true, 100],
    [{ points: pts(100, 110), benchmark: { points: pts(10, 11) } }, 'd1', true, true, 0],
    [{ points: [] }, 'm1', false, false, null],
  ])('intraday flag and baseline of %j on %s', (answer, range, on, intraday, baseline) => {
    const series = chartSeries(answer, { ...ITEM, live: false }, range, on);
    expect([series.intraday, series.baseline]).toEqual([intraday, baseline]);
  });
});
