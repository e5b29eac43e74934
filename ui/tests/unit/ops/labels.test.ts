import { describe, expect, it } from 'vitest';
import { dossierStatusLabel, plainNewsLine, quotationLabel, valuationZone } from '../../../src/ops/labels';
import { PlainNewsBrief, ValuationScreen } from '../../../src/ops/schemas/research';

describe('dossier status label', () => {
  it.each([
    { dossier: { status: 'invalidated', freshness: { state: 'out_of_date' } }, label: 'on hold' },
    { dossier: { status: 'open' }, label: 'in progress' },
    { dossier: {}, label: 'in progress' },
    { dossier: { status: 'complete', freshness: { state: 'out_of_date' } }, label: 'complete · out of date' },
    { dossier: { status: 'complete', freshness: { state: 'new_since_filed' } }, label: 'complete · news since' },
    { dossier: { status: 'complete', freshness: null }, label: 'complete' },
    { dossier: { status: 'complete', freshness: { state: 'current' } }, label: 'complete' },
  ])('$label for $dossier', ({ dossier, label }) => {
    expect(dossierStatusLabel(dossier)).toBe(label);
  });
});

describe('quotation label', () => {
  it.each([
    { source: '  NSE filing ', text: 'Revenue grew 6%.', label: 'NSE filing: “Revenue grew 6%.”' },
    { source: '   ', text: 'x', label: 'Source: “x”' },
    { source: undefined, text: 'y', label: 'Source: “y”' },
  ])('$label', ({ source, text, label }) => expect(quotationLabel(source, text)).toBe(label));
});

describe('plain-news line', () => {
  const brief = PlainNewsBrief.parse({
    words: {
      sure: { confirmed: 'confirmed', rumoured: 'unconfirmed' },
      effect: { positive: 'good for the thesis' },
      touches: { revenue: 'revenue', margins: 'margins' },
    },
  });
  it.each([
    { name: 'every part, joined with "; "', item: { sure: 'confirmed', effect: 'positive', touches: ['revenue', 'margins'], moved_value: true, market_disagrees: true }, line: 'confirmed; good for the thesis; touches revenue, margins; moved the value estimate; the market moved the other way' },
    { name: '"unconfirmed" reads through the rumoured entry', item: { sure: 'unconfirmed' }, line: 'unconfirmed' },
    { name: 'values without an entry are left out', item: { sure: 'maybe', effect: 'odd', touches: ['capex'] }, line: '' },
    { name: 'only the moved value', item: { moved_value: true }, line: 'moved the value estimate' },
  ])('$name', ({ item, line }) => {
    const [decoded] = PlainNewsBrief.parse({ items: [item] }).items;
    expect(plainNewsLine(decoded!, brief.words)).toBe(line);
  });
});

describe('valuation zone', () => {
  it.each([
    { name: 'from the sensitivity when it holds the bounds', screen: { low: 1, median: 2, high: 3, value: 2.5, detail: { sensitivity: { low: 10, median: 20, high: 30 } } }, zone: { zone: [10, 20, 30], value: 2.5 } },
    { name: 'from the screen itself without a sensitivity', screen: { low: 1, median: 2, high: 3 }, zone: { zone: [1, 2, 3], value: null } },
    { name: 'none when a bound is missing', screen: { low: 1, high: 3, value: 7 }, zone: { zone: null, value: 7 } },
  ])('$name', ({ screen, zone }) => expect(valuationZone(ValuationScreen.parse(screen))).toEqual(zone));
});
