import { describe, expect, it } from 'vitest';
import { bandReading, priceSentence, rangeGeometry } from './range-geometry';
import { formatSignificant } from './significant-format';

describe('range bar geometry', () => {
  it.each([
    ['ordinary', [80, 100, 120, 110, 90], { basePct: 50, pricePct: 75, entryPct: 25 }],
    ['bear above bull', [120, 100, 80, 110, null], { basePct: 50, pricePct: 75, entryPct: null }],
    ['equal values', [100, 100, 100, 100, undefined], { basePct: 0, pricePct: 0, entryPct: null }],
    ['price outside', [80, 100, 120, 200, 10], { basePct: 50, pricePct: 100, entryPct: 0 }],
  ] as const)('%s', (_name, [bear, base, bull, price, entry], expected) => {
    expect(rangeGeometry(bear, base, bull, price, entry)).toEqual(expected);
  });

  it.each([
    [70, 'below the bear case', "below the dossier's whole range"],
    [130, 'above the bull case', "above the dossier's whole range"],
    [90, 'between bear and base', 'under its base case'],
    [100, 'between base and bull', 'over its base case'],
  ])('reads %d against 80/100/120', (value, band, reading) => {
    expect(bandReading(value, 80, 100, 120)).toEqual({ band, reading });
  });

  it('writes the price sentence', () => {
    expect(priceSentence({ price: 100, entry: 90, high: 120, low: 80 })).toBe(
      "The price is 16.7% below the 52-week high, 25.0% above the low, sitting at 50% of the year's range, your entry at 25%.",
    );
    expect(priceSentence({ price: null, entry: 90, high: 120, low: 80 })).toBeNull();
    expect(priceSentence({ price: 100, entry: null, high: null, low: null })).toBeNull();
  });
});

describe('calculator numbers', () => {
  it.each([
    [0.000012345, '1.2345e-05'],
    [1234567, '1.23457e+06'],
    [999999.5, '1e+06'],
    [-0.00001, '-1e-05'],
    [0, '0'],
    [0.0001, '0.0001'],
    [123456, '123456'],
    [2.5, '2.5'],
    [-12.34567, '-12.3457'],
    [1e21, '1e+21'],
  ])('%d → %s', (value, text) => {
    expect(formatSignificant(value)).toBe(text);
  });
});
