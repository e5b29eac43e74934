import { describe, expect, it } from 'vitest';
import { cutScalars, scalarLength, wellFormed } from '../text';
import { cleanContextualString, contextualStrings } from './contextual-strings';

const PAIR = '\u{1F600}';

describe('cleaning one contextual string', () => {
  it.each([
    ['Tata\tMotors', 'Tata Motors'],
    ['A\u0085B', 'A B'],
    ['  Infosys \n\r Ltd\u007f ', 'Infosys Ltd'],
    ['Bad\uD800half', 'Bad\uFFFDhalf'],
    ['\uDC00', '\uFFFD'],
    ['\u0001\u009f ', ''],
    [`x${PAIR}y`, `x${PAIR}y`],
  ])('%j becomes %j', (raw, clean) => {
    expect(cleanContextualString(raw)).toBe(clean);
  });

  it('cuts to 120 scalar values without splitting a pair', () => {
    const long = PAIR.repeat(130);
    const cut = cleanContextualString(long);
    expect(scalarLength(cut)).toBe(120);
    expect(cut).toBe(PAIR.repeat(120));
    expect(cleanContextualString('a'.repeat(121))).toHaveLength(120);
  });
});

describe('contextual strings from the holdings', () => {
  it('keeps the distinct non-empty symbols and names in order', () => {
    const rows = [
      { symbol: 'TATAMOTORS', name: 'Tata\tMotors' },
      { symbol: 'INFY', name: 'Infosys' },
      { symbol: 'INFY', name: 'Infosys' },
      { symbol: ' ', name: 42 },
      { symbol: null, name: 'Tata Motors' },
    ];
    expect(contextualStrings(rows)).toEqual(['TATAMOTORS', 'Tata Motors', 'INFY', 'Infosys']);
  });

  it('gives at most 80 entries', () => {
    const rows = Array.from({ length: 60 }, (_, i) => ({ symbol: `S${i}`, name: `Name ${i}` }));
    const strings = contextualStrings(rows);
    expect(strings).toHaveLength(80);
    expect(strings[79]).toBe('Name 39');
  });
});

describe('scalar-value text rules', () => {
  it.each([
    ['abc', 2, 'ab'],
    [`a${PAIR}b`, 2, `a${PAIR}`],
    [`a${PAIR}b`, 1, 'a'],
    [`${PAIR}${PAIR}`, 5, `${PAIR}${PAIR}`],
  ])('cutScalars(%j, %i) is %j', (text, max, cut) => {
    expect(cutScalars(text, max)).toBe(cut);
  });

  it('replaces only lone surrogates', () => {
    expect(wellFormed(`\uDBFF${PAIR}\uDC00x\uD800`)).toBe(`\uFFFD${PAIR}\uFFFDx\uFFFD`);
  });
});
