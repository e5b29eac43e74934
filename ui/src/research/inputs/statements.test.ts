import { describe, expect, it } from 'vitest';
import { StatementsAnswer } from '../../ops/schemas/research';
import { canWrite, previewView, statementsBody, statementsRefusalText, writeView } from './statements';

const answer = (body: Record<string, unknown>) => StatementsAnswer.parse(body);

describe('the statements sheet', () => {
  it('writes only the accepted parse of exactly the current text', () => {
    const seen = { csv: 'period,statement,totalRevenue\nFY24,income,900000', accepted: true, answer: answer({ ok: true }) };
    expect(canWrite(seen, seen.csv)).toBe(true);
    expect(canWrite(seen, `${seen.csv} `)).toBe(false);
    expect(canWrite({ ...seen, accepted: false }, seen.csv)).toBe(false);
    expect(canWrite(null, '')).toBe(false);
  });

  it('sends the subject as the symbol, trimmed fields, INR and the overwrite choice', () => {
    expect(statementsBody({ csv: 'a,b', subject: 'INFY', sourceLabel: ' FY24 AR p.112 ', exchange: ' BSE ', overwrite: true }, false)).toEqual({
      csv: 'a,b',
      symbol: 'INFY',
      exchange: 'BSE',
      source_label: 'FY24 AR p.112',
      currency: 'INR',
      overwrite: true,
      dry_run: false,
    });
  });

  it('shows periods, unmapped headers and conflicts as the preview', () => {
    const view = previewView(
      answer({
        ok: true,
        periods: [{ typed: 'FY24', resolved: '2024-03-31' }],
        statements: ['income', 'balance_sheet'],
        unmapped: ['Other adj.'],
        conflicts: [
          { period: '2024-03-31', statement: 'income', metric: 'netIncome', yours: 80000.456, stored: 79999.5, stored_provider: 'fundamentals-pro' },
          { period: '2023-03-31', statement: 'income', metric: 'totalRevenue', yours: 810000, stored: 809000 },
        ],
      }),
    );
    expect(view.periods).toEqual(['FY24  →  2024-03-31']);
    expect(view.statements).toBe('Statements: income, balance_sheet');
    expect(view.unmapped).toBe('Headers stored under their own name (no canonical match): Other adj.. They are kept, not dropped — but no screen reads them.');
    expect(view.conflictCount).toBe('2 figure(s) disagree with a stored vendor value');
    expect(view.conflicts).toEqual([
      '2024-03-31 · income · netIncome — yours 80000.46 vs fundamentals-pro 79999.5',
      '2023-03-31 · income · totalRevenue — yours 810000 vs vendor 809000',
    ]);
  });

  it.each([
    [{ ok: true, written: 3, skipped_conflicts: 1 }, 'Wrote 3 figure(s). 1 skipped as conflicts.'],
    [{ ok: true, written: 12, skipped_conflicts: 0 }, 'Wrote 12 figure(s).'],
    [{ ok: true }, 'Wrote 0 figure(s).'],
  ])('a write of %j reads %s', (body, text) => {
    expect(writeView(answer(body)).wrote).toBe(text);
  });

  it('lists the screens still waiting alphabetically with their missing columns', () => {
    const view = writeView(answer({ ok: true, screens: { computing: ['dcf', 'pe_band'], still_missing: { piotroski: ['cfo', 'roa'], epv: ['maintenance_capex'] } } }));
    expect([view.computing, view.missing]).toEqual(['dcf · pe_band', ['epv: maintenance_capex', 'piotroski: cfo, roa']]);
  });

  it('explains a refusal by its first error, else its code', () => {
    expect(statementsRefusalText(answer({ ok: false, errors: ['Row 3: FY2x is not a fiscal year.'], error_code: 'unreadable_period' }))).toBe('Row 3: FY2x is not a fiscal year.');
    expect(statementsRefusalText(answer({ ok: false, error_code: 'no_dossier' }))).toBe(
      'No open dossier for this subject — open it in Research first. The macro values themselves are then shared by every dossier.',
    );
  });
});
