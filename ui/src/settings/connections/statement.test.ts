import { describe, expect, it } from 'vitest';
import { canCommit, columnMap, commitReceipt, holdingCost, holdingName, pdfAcceptable, previewSummary, tradeLine } from './statement';

const gate = { busy: false, resource: 'holdings', count: 3, overlap: [] as string[], confirmOverlap: false, confirmEmpty: false };

describe('committing a reviewed import', () => {
  it.each([
    ['a plain holdings preview', {}, true],
    ['while busy', { busy: true }, false],
    ['an empty snapshot unconfirmed', { count: 0 }, false],
    ['an empty snapshot confirmed', { count: 0, confirmEmpty: true }, true],
    ['no trades needs no clearing', { resource: 'transactions', count: 0 }, true],
    ['an overlap unconfirmed', { overlap: ['Groww'] }, false],
    ['an overlap confirmed', { overlap: ['Groww'], confirmOverlap: true }, true],
  ])('%s', (_, change, allowed) => expect(canCommit({ ...gate, ...change })).toBe(allowed));
});

describe('a chosen PDF', () => {
  it.each([
    [{ name: 'a.pdf', size: 4_000_000, content_b64: 'JVBER' }, true],
    [{ name: 'a.pdf', size: 4_000_001, content_b64: 'JVBER' }, false],
    [{ error: 'too_large' }, false],
    [{ error: 'not_a_regular_file' }, false],
  ])('%j accepted: %s', (answer, accepted) => expect(pdfAcceptable(answer)).toBe(accepted));
});

describe('preview lines', () => {
  it('maps only the filled-in columns', () => {
    expect(columnMap({ symbol: ' Tradingsymbol ', qty: '', isin: 'ISIN' })).toEqual({ symbol: 'Tradingsymbol', isin: 'ISIN' });
    expect(columnMap({ symbol: ' ' })).toBeUndefined();
  });

  it('words trades, holdings and receipts', () => {
    expect(tradeLine({ external_id: 't1', symbol: 'INFY', side: 'buy', quantity_decimal: '10', price_decimal: undefined, fee_known: false })).toBe('INFY · buy 10 @ ? · fees unknown');
    const holding = { symbol: 'INFY', exchange: '', isin: 'INE009A01021', qty: 5, avg_cost: null, quantity_decimal: undefined, avg_cost_decimal: undefined };
    expect([holdingName(holding), holdingCost(holding)]).toEqual(['INFY · INE009A01021', 'Unknown']);
    expect(previewSummary({ ok: true, next_cursor: undefined, resource: 'holdings', count: 4, unknown_cost_count: 1 })).toBe('4 holdings · 1 with unknown cost');
    expect(previewSummary({ ok: true, next_cursor: undefined, resource: 'transactions', count: 2 })).toBe('2 trades · existing trade IDs are checked before appending');
    expect([commitReceipt(0, 'holdings'), commitReceipt(7, 'transactions')]).toEqual(['Imported 0 holdings.', 'Imported 7 trades.']);
  });
});
