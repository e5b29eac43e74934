import { describe, expect, it } from 'vitest';
import { ValuationAnswer } from '../../ops/schemas/research';
import { valuationAlert, valuationBlocks } from './valuation-view';

describe('core valuation', () => {
  it('lists the blocks by name with their zone, value, reason and needs', () => {
    const answer = ValuationAnswer.parse({
      ok: true,
      screens: {
        reverse_dcf: { value: 1234.5, missing: ['capex', 'tax_rate'] },
        dcf: { value: 1820, low: 1500, median: 1800, high: 2100, detail: { sensitivity: { low: 1450, median: 1820, high: 2250.456 } } },
        pe_band: { value: 1760, low: 1400, median: 1750, high: 2050 },
        epv: { reason: 'Maintenance capex is missing.', missing: ['maintenance_capex'], low: 1, median: 2, high: 3 },
        ddm: {},
      },
    });
    expect(valuationBlocks(answer.screens)).toEqual([
      { key: 'dcf', name: 'dcf', figure: '1,450.00 – 1,820.00 – 2,250.46', reason: null, needs: null },
      { key: 'ddm', name: 'ddm', figure: null, reason: 'abstained', needs: null },
      { key: 'epv', name: 'epv', figure: null, reason: 'Maintenance capex is missing.', needs: 'needs: maintenance_capex' },
      { key: 'pe_band', name: 'pe band', figure: '1,400.00 – 1,750.00 – 2,050.00', reason: null, needs: null },
      { key: 'reverse_dcf', name: 'reverse dcf', figure: '1,234.50', reason: null, needs: 'needs: capex, tax_rate' },
    ]);
  });

  it.each([
    [false, undefined, null, 'The engine is unavailable. Reconnect, then retry the valuation read.'],
    [true, undefined, 'transport failed', 'Could not load valuation blocks. transport failed'],
    [true, { screens: {} }, null, 'The core could not return valuation blocks. Retry the read.'],
    [true, undefined, null, 'Valuation blocks have not loaded.'],
  ])('alert when connected %s', (connected, body, failure, text) => {
    expect(valuationAlert({ connected, answer: body ? ValuationAnswer.parse(body) : undefined, failure })).toBe(text);
  });
});
