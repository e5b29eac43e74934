import { describe, expect, it } from 'vitest';
import { macroDrivers } from './macro-sheet';
import { calculatorResult, catalogView, computeBody, formatAnswerValue, litePathLabel, startingValues, type LitePath } from './position-calculators';

const OFF: LitePath = { on: false, averagingDown: false, existingPositionPct: '' };

describe('macro drivers', () => {
  it.each([
    ['a later row of a driver replaces the earlier', [['repo_rate', '6.5'], ['repo_rate', '6.25']], { ok: true, drivers: { repo_rate: 6.25 } }],
    ['a non-number stops, quoted as typed', [['repo_rate', ' abc ']], { ok: false, message: 'repo_rate: "abc" is not a number.' }],
    ['a non-number stops even after good rows', [['crr', '4'], ['usdinr', '83,1x']], { ok: false, message: 'usdinr: "83,1x" is not a number.' }],
    ['commas go, and "6.50" goes as a number', [['systemic_liquidity', ' 1,20,000 '], ['repo_rate', '6.50']], { ok: true, drivers: { systemic_liquidity: 120000, repo_rate: 6.5 } }],
    ['empty rows are skipped', [['repo_rate', '  '], ['slr', '18']], { ok: true, drivers: { slr: 18 } }],
    ['no value at all', [['repo_rate', '']], { ok: false, message: 'Add at least one driver with a numeric value.' }],
    ['hex and infinity are not numbers', [['crr', '0x10']], { ok: false, message: 'crr: "0x10" is not a number.' }],
    ['nor is an overflowing exponent', [['crr', '1e999']], { ok: false, message: 'crr: "1e999" is not a number.' }],
  ])('%s', (_name, rows, result) => {
    expect(macroDrivers(rows.map(([key = '', value = '']) => ({ key, value })))).toEqual(result);
  });
});

describe('calculator bodies', () => {
  const values = startingValues();
  it.each([
    ['reconcile_size sends its five starting numbers', 'reconcile_size', {}, OFF, { op: 'reconcile_size', account: 100000, risk_pct: 1, entry: 100, stop: 92, bear_loss_pct: 35 }],
    ['empty and non-numeric inputs are left out', 'stop_based_size', { account: '', risk_pct: '1%', entry: ' .5 ', stop: '1e2' }, OFF, { op: 'stop_based_size', entry: 0.5, stop: 100 }],
    ['a put goes with strike and premium', 'protective_put', {}, OFF, { op: 'protective_put', entry: 100, put: { strike: 480, premium: 12 } }],
    ['a put without its premium is left out', 'protective_put', { put_premium: '' }, OFF, { op: 'protective_put', entry: 100 }],
    ['a collar drops the leg that is not a number', 'collar', { call_strike: 'x' }, OFF, { op: 'collar', entry: 100, put: { strike: 480, premium: 12 } }],
    ['the after-tax comparison sends its fixed values', 'after_tax_comparison', {}, OFF, { op: 'after_tax_comparison', gross_return_pct: 15, years: 5, short_term_rate_pct: 20, long_term_rate_pct: 12.5 }],
    ['the lite path on a sizing op', 'max_loss_size', {}, { on: true, averagingDown: true, existingPositionPct: '2.5' }, { op: 'max_loss_size', account: 100000, risk_pct: 1, bear_loss_pct: 35, mode: 'lite', averaging_down: true, existing_position_pct: 2.5 }],
    ['the lite path without an existing position', 'max_loss_size', {}, { on: true, averagingDown: false, existingPositionPct: 'n/a' }, { op: 'max_loss_size', account: 100000, risk_pct: 1, bear_loss_pct: 35, mode: 'lite', averaging_down: false }],
    ['the lite path is ignored off the sizing ops', 'spread_cost_pct', {}, { on: true, averagingDown: true, existingPositionPct: '3' }, { op: 'spread_cost_pct', bid: 98, ask: 100 }],
  ])('%s', (_name, op, changed, lite, body) => {
    expect(computeBody(op, { ...values, ...changed }, lite)).toEqual(body);
  });
});

describe('the catalog', () => {
  it('offers the labelled ops by id and lists the others read-only', () => {
    const view = catalogView(['spread_cost_pct', 'var_estimate', 'collar', 'reconcile_size', 'var_estimate', 'position_size']);
    expect(view.offered.map((calculator) => calculator.op)).toEqual(['collar', 'reconcile_size', 'spread_cost_pct']);
    expect(view.readOnly).toEqual(['var_estimate', 'position_size']);
  });

  it('offers all eleven before it answers', () => {
    const view = catalogView(undefined);
    expect(view.offered).toHaveLength(11);
    expect(view.offered[0]?.op).toBe('adv_headroom');
    expect(view.readOnly).toEqual([]);
  });

  it.each([
    [undefined, 'Lite path (5% cap; no averaging down)'],
    [8, 'Lite path (8% cap; no averaging down)'],
    [7.25, 'Lite path (7.3% cap; no averaging down)'],
  ])('cap %s', (cap, label) => {
    expect(litePathLabel(cap)).toBe(label);
  });
});

describe('calculator answers', () => {
  it('titles a 400 or an ok of false "Refused", and rows every other key in key order', () => {
    const answer = { ok: true, op: 'x', note: 'n', shares: 125, stop_based: { shares: 1 }, max_loss: {}, binding_rule: 'stop', tiny: 0.000012345, huge: 1234567 };
    expect(calculatorResult(200, answer)).toEqual({
      title: 'Result',
      detail: null,
      note: 'n',
      rows: [
        { label: 'binding rule', value: 'stop' },
        { label: 'huge', value: '1.23457e+06' },
        { label: 'shares', value: '125' },
        { label: 'tiny', value: '1.2345e-05' },
      ],
    });
    expect(calculatorResult(400, { ok: true }).title).toBe('Refused');
    expect(calculatorResult(200, { ok: false, detail: 'No.' })).toMatchObject({ title: 'Refused', detail: 'No.' });
    expect(calculatorResult(200, { ok: true, detail: { nested: 1 } }).detail).toBeNull();
  });

  it.each([
    [null, '—'],
    [true, 'true'],
    [false, 'false'],
    ['<img src=x onerror=alert(1)>', '<img src=x onerror=alert(1)>'],
    [-0.00001, '-1e-05'],
    [{ a: [1, 'b'] }, '{"a":[1,"b"]}'],
  ])('%s reads %s', (value, text) => {
    expect(formatAnswerValue(value)).toBe(text);
  });
});
