import { describe, expect, it } from 'vitest';
import { chartDescription, chartGeometry, hoverPoint, hoverTimeLabel, labelDecimals, splitAtGaps, timeLabel, wholePercent } from './geometry';
import type { ChartPoint } from './series';

const series = (closes: number[], step = 60, from = 0): ChartPoint[] => closes.map((close, i) => ({ t: from + i * step, close }));
// Monday 2 March 2026 09:15 IST.
const MON = Date.parse('2026-03-02T03:45:00Z') / 1000;

describe('chart geometry', () => {
  it('places two daily closes over the full width with the stated padding', () => {
    const g = chartGeometry(series([100, 110]), [], 760, 260, 'absolute', 'm1', null, false);
    expect(g.points.map((p) => [Number(p.x.toFixed(1)), Number(p.y.toFixed(1))])).toEqual([
      [12, 224.2],
      [748, 27.8],
    ]);
    expect(g.segments).toEqual(['M12.0 224.2 L748.0 27.8']);
    expect(g.areas).toEqual(['M12.0 224.2 L748.0 27.8 L748.0 236.0 L12.0 236.0 Z']);
    expect(g.grid.map((line) => line.y)).toEqual([236, 181, 126, 71, 16]);
    expect(g.grid.map((line) => line.label)).toEqual(['99.4', '102.2', '105.0', '107.8', '110.6']);
    expect(g.colour).toBe('long');
  });

  it('splits intraday sessions at long gaps, and never a daily series', () => {
    const week = [0, 1, 2, 3, 4].flatMap((day) => series([100, 101, 102, 103], 300, day * 86_400));
    expect(chartGeometry(week, [], 760, 260, 'absolute', 'w1', null, true).segments).toHaveLength(5);
    expect(chartGeometry(week, [], 760, 260, 'absolute', 'w1', null, false).segments).toHaveLength(1);
    expect(splitAtGaps(series([1, 2]), true)).toHaveLength(1);
    expect(splitAtGaps([], true)).toEqual([]);
  });

  it('draws the prev close on 1D in absolute mode, a loss colour below it, and percent labels with no areas', () => {
    const day = chartGeometry(series([100, 98]), [], 760, 260, 'absolute', 'd1', 101, true);
    expect(day.prevClose?.label).toMatch(/^prev close 101\.0+$/);
    expect(day.colour).toBe('short');
    expect(chartGeometry(series([100, 98]), [], 760, 260, 'absolute', 'm1', 101, false).prevClose).toBeNull();
    const pct = chartGeometry(series([0, 4]), series([0, -3]), 760, 260, 'percent', 'm1', 101, false);
    expect(pct.areas).toEqual([]);
    expect(pct.benchmark).not.toBeNull();
    expect(pct.grid.map((line) => line.label)).toEqual(['\u22123%', '\u22121%', '+1%', '+2%', '+4%']);
  });

  it.each([
    [0, 2],
    [0.5, 3],
    [11.2, 1],
    [100, 0],
    [250_000, 0],
    [1e-9, 8],
  ])('a range of %d labels with %d decimals', (range, decimals) => {
    expect(labelDecimals(range)).toBe(decimals);
  });

  it('labels five times at rounded quarter indices, in India Standard Time', () => {
    const g = chartGeometry(series([1, 2, 3, 4, 5, 6, 7], 86_400, MON), [], 760, 260, 'absolute', 'm1', null, false);
    expect(g.ticks.map((tick) => tick.label)).toEqual(['02 Mar', '04 Mar', '05 Mar', '07 Mar', '08 Mar']);
    expect(g.ticks.map((tick) => tick.anchor)).toEqual(['start', 'middle', 'middle', 'middle', 'end']);
    expect(timeLabel(MON, true, 'd1')).toBe('09:15');
    expect(timeLabel(MON, true, 'w1')).toBe('Mon 09:15');
    expect(timeLabel(Date.parse('2026-09-01T04:00:00Z') / 1000, false, 'y1')).toBe('01 Sep');
    expect(hoverTimeLabel(MON, true)).toBe('02 Mar 09:15');
    expect(hoverTimeLabel(MON, false)).toBe('02 Mar 2026');
    expect(chartGeometry(series([5]), [], 760, 260, 'absolute', 'm1', null, false).ticks).toEqual([]);
  });

  it('reads empty input as the range 0 to 1', () => {
    const g = chartGeometry([], [], 760, 260, 'absolute', 'm1', null, false);
    expect([g.low, g.high, g.segments, g.colour]).toEqual([0, 1, [], 'long']);
  });
});

describe('chart hover', () => {
  const g = chartGeometry(series([100, 110, 120], 60), [], 760, 260, 'absolute', 'm1', null, false);
  it.each([
    [12, 0, 24],
    [150, 0, 162],
    [196, 0, 208], // 184/736 of 120 s = 30 s: a tie takes the earlier point
    [197, 1, 209],
    [380, 1, 392],
    [748, 2, 570],
    [900, 2, 570],
    [-40, 0, 8],
  ])('the pointer at %d marks point %d with the tooltip at %d', (px, index, left) => {
    const hover = hoverPoint(g, px);
    expect([hover?.index, hover?.left]).toEqual([index, left]);
  });

  it('marks nothing without points', () => {
    expect(hoverPoint(chartGeometry([], [], 760, 260, 'absolute', 'm1', null, false), 100)).toBeNull();
  });
});

describe('chart description', () => {
  it.each([
    [[], 'no data'],
    [[100, 1234.5], '2 points, up from 100.00 to 1,234.50'],
    [[110, 100, 99], '3 points, down from 110.00 to 99.00'],
    [[5, 5], '2 points, up from 5.00 to 5.00'],
  ])('%j reads %s', (closes, text) => {
    expect(chartDescription(series(closes))).toBe(text);
  });

  it('signs whole percents', () => {
    expect([wholePercent(2.6), wholePercent(-0.4), wholePercent(-2.5)]).toEqual(['+3%', '0%', '\u22122%']);
  });
});
