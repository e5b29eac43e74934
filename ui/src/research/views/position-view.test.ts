import { describe, expect, it } from 'vitest';
import { MarketLevelsAnswer, Holding } from '../../ops/schemas/portfolio';
import { ResearchSubjectAnswer } from '../../ops/schemas/research';
import {
  basisNote,
  levelFigures,
  positionFigures,
  priceSourceChip,
  rangeReading,
  refusedLevelsText,
  subjectHolding,
  valuationFindings,
} from './position-view';

const row = (fields: Record<string, unknown>) => Holding.parse({ symbol: 'INFY', ...fields });

describe('the holding of the subject', () => {
  const nse = row({ id: 1, exchange: 'NSE' });
  const bse = row({ id: 2, exchange: 'bse' });
  it.each([
    ['one exchange, no dossier exchange', [nse], 'infy', undefined, 1],
    ['two exchanges, no dossier exchange: none', [nse, bse], 'INFY', undefined, null],
    ['two exchanges, the dossier names one (ignoring case)', [nse, bse], 'INFY', 'BSE', 2],
    ['two rows on the same exchange: the first', [nse, row({ id: 3, exchange: 'nse' })], 'INFY', undefined, 1],
    ['another exchange than the dossier', [nse], 'INFY', 'BSE', null],
    ['another symbol', [row({ symbol: 'INFYX', exchange: 'NSE' })], 'INFY', undefined, null],
  ] as const)('%s', (_name, holdings, subject, exchange, id) => {
    expect(subjectHolding(holdings, subject, exchange)?.id ?? null).toBe(id);
  });
});

describe('the position card texts', () => {
  it.each([
    ['live', 'live price'],
    ['spot', 'quote'],
    ['quote', 'quote'],
    ['close', 'daily close — not a live price'],
    ['stored', 'last broker sync — nothing newer available'],
    ['zerodha', 'price source unknown'],
    [undefined, 'price source unknown'],
  ])('price source %s reads "%s"', (source, chip) => {
    expect(priceSourceChip(source)).toBe(chip);
  });

  it('writes the figures in their currencies', () => {
    const holding = row({ avg_cost: 1450.5, price: 12.5, price_currency: 'USD', currency: 'INR', qty: 1234.5, gain_pct: -2.956 });
    expect(positionFigures(holding).map((figure) => figure.value)).toEqual(['₹1,450.50', '$12.50', '1,234.50', '\u22122.96%']);
    expect(positionFigures(row({ gain_pct: 0 }))[3]?.value).toBe('+0.00%');
  });

  it('reads the 200-day high from its own answer and leaves a refused one out', () => {
    const holding = row({ currency: 'INR' });
    const levels = MarketLevelsAnswer.parse({ high_52w: 1990, low_52w: 1352, recent_high: 1760, currency: 'USD' });
    const figures = (other: unknown) => levelFigures(levels, MarketLevelsAnswer.parse(other), holding).map((figure) => `${figure.label} ${figure.value}`);
    expect(figures({ recent_high: 1842 })).toEqual(['52-week high $1,990.00', '52-week low $1,352.00', '100-day high $1,760.00', '200-day high ₹1,842.00']);
    expect(figures({ ok: false, recent_high: 1842 })[3]).toBe('200-day high —');
  });

  it.each([
    [{ basis: 'ohlc', window_days: 252, provider: 'yahoo' }, 'Extremes from intraday highs and lows, over 252 days of bars from yahoo.'],
    [{ basis: 'close' }, 'Extremes from closing prices only — the true intraday high is higher, over an unknown span from the provider.'],
  ])('basis note of %o', (levels, note) => {
    expect(basisNote(MarketLevelsAnswer.parse(levels))).toBe(note);
  });

  it('says why there is no range', () => {
    expect(refusedLevelsText('no bars')).toBe('No price history for the range — no bars. Nothing here is inferred from the last price.');
    expect(refusedLevelsText(undefined)).toBe('No price history for the range — the provider returned none. Nothing here is inferred from the last price.');
  });
});

describe('the fair-value reading', () => {
  const range = { bear: 80, base: 100, bull: 120 };
  const money = (value: number) => `₹${value}`;
  it.each([
    [70, 12.345, 'At ₹70 the price sits below the bear case — below the dossier\'s whole range, with +12.3% to base.'],
    [130, -4.25, 'At ₹130 the price sits above the bull case — above the dossier\'s whole range, with \u22124.3% to base.'],
    [90, null, 'At ₹90 the price sits between bear and base — under its base case.'],
    [100, null, 'At ₹100 the price sits between base and bull — over its base case.'],
  ])('price %d, upside %s', (price, upsidePct, line) => {
    expect(rangeReading({ range, price, entry: 90, upsidePct, money }).priceLine).toBe(line);
  });

  it('reads the entry by its band, and nothing without a price or an entry', () => {
    expect(rangeReading({ range, price: null, entry: 121, upsidePct: null, money })).toEqual({
      upside: null,
      priceLine: null,
      entryLine: 'You bought at ₹121 — above the bull case.',
    });
    expect(rangeReading({ range, price: 100, entry: null, upsidePct: null, money }).entryLine).toBeNull();
  });

  it('takes the range from the valuation findings, as an object or as JSON text', () => {
    const answer = (findings: unknown, verdict?: string) =>
      ResearchSubjectAnswer.parse({ stages: [{ stage_key: 'valuation', findings_json: findings }], verdict: { computed: { valuation_verdict: verdict } } });
    expect(valuationFindings(answer({ fair_value_range: range, upside_pct: 5, verdict: 'cheap' }, 'fair'))).toEqual({ range, upsidePct: 5, verdict: 'cheap' });
    expect(valuationFindings(answer(JSON.stringify({ fair_value_range: range }), 'fair'))).toEqual({ range, upsidePct: null, verdict: 'fair' });
    expect(valuationFindings(answer({ fair_value_range: { bear: 80, base: '100', bull: 120 } })).range).toBeNull();
    expect(valuationFindings(answer('{not json')).range).toBeNull();
  });
});
