import { describe, expect, it } from 'vitest';
import type { IndexQuote } from '../ops/schemas/portfolio';
import { indexLabel, indexView, moveText, sessionLine } from './indices';

const q = (fields: Partial<IndexQuote>) => fields as IndexQuote;

describe('index cards', () => {
  it.each<[string, Partial<IndexQuote>, string, string]>([
    ['a level above its previous close', { label: 'NIFTY 50', price: 22110, prev_close: 22000, day_change_pct: 0.5 }, '▲ +110.00 (+0.50%)', 'NIFTY 50, 22,110.00, up 110.00 points, +0.50%'],
    ['a fall, read from value and change_pct', { spec: 'BSE:SENSEX', value: 72900, prev_close: 73000, change_pct: -0.137 }, '▼ \u2212100.00 (\u22120.14%)', 'BSE:SENSEX, 72,900.00, down 100.00 points, \u22120.14%'],
    ['a level without prev_close, whatever its change', { label: 'BANK NIFTY', price: 48000, day_change_pct: 1.2 }, 'day move pending', 'BANK NIFTY, 48,000.00'],
    ['a prev_close of 0', { label: 'X', price: 10, prev_close: 0, day_change_pct: 1 }, 'day move pending', 'X, 10.00'],
    ['no level', { prev_close: 22000 }, '—', 'Index, no value'],
  ])('%s', (_name, fields, move, label) => {
    const view = indexView(q(fields));
    expect(moveText(view)).toBe(move);
    expect(indexLabel(view)).toBe(label);
  });

  it('reads the session from market hours and the latest index time', () => {
    const monday1000 = Date.parse('2026-03-02T04:30:00Z');
    const line = sessionLine([q({ as_of: monday1000 / 1000 - 60 }), q({ ts: monday1000 }), q({})], monday1000);
    expect(line).toEqual({ open: true, time: '10:00:00 IST' });
    expect(sessionLine([], Date.parse('2026-03-07T05:30:00Z'))).toEqual({ open: false, time: '—' });
  });
});
