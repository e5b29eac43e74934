import { describe, expect, it } from 'vitest';
import { choiceFor, csvImportMessage, manualCount, manualDetail, readCsvChoice } from './holdings-file';

describe('the manual holdings row', () => {
  it('counts holdings whose venue or source is manual', () => {
    expect(manualCount([{ venue: 'manual' }, { source: 'manual' }, { venue: 'zerodha', source: 'kite' }])).toBe(2);
  });

  it.each([
    [false, 3, 'Core offline'],
    [true, 1, 'On — 1 holding'],
    [true, 2, 'On — 2 holdings'],
    [true, 0, 'Not set up'],
  ])('connected %s with %i → %s', (connected, count, text) => expect(manualDetail(connected, count)).toBe(text));
});

describe('the holdings import', () => {
  it.each([
    [{ ok: true, imported: 4 }, 'Imported 4 holding(s).'],
    [{ ok: true, added: 2 }, 'Imported 2 holding(s).'],
    [{ ok: true }, 'Imported 0 holding(s).'],
    [{ ok: false, detail: 'Missing qty column.' }, 'Missing qty column.'],
    [{ ok: false }, 'Import failed.'],
  ])('%j → %s', (answer, text) => expect(csvImportMessage(answer)).toBe(text));

  it.each([
    [null, { kind: 'none' }],
    [{ error: 'too_large', size: 30_000_000, limit: 20_971_520 }, { kind: 'message', text: 'That file is too large to import.' }],
    [{ error: 'not_utf8' }, { kind: 'message', text: 'The file is not valid UTF-8 text.' }],
    [{ error: 'not_a_regular_file' }, { kind: 'none' }],
    [{ name: 'h.csv', text: 'symbol\n' }, { kind: 'file', name: 'h.csv', text: 'symbol\n' }],
  ])('choosing %j → %j', (answer, choice) => expect(readCsvChoice(answer)).toEqual(choice));

  it('keeps a book choice only at the revision it was made', () => {
    expect(choiceFor({ id: 2, revision: 'r1' }, 'r1')).toBe(2);
    expect(choiceFor({ id: 2, revision: 'r1' }, 'r2')).toBeNull();
    expect(choiceFor(null, 'r1')).toBeNull();
  });
});
