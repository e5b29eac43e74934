import { describe, expect, it } from 'vitest';
import { RefreshDiff, RevisionDiff } from '../../ops/schemas/research';
import { diffRow, refreshSection, revisionSection } from './what-changed';

describe('what changed rows', () => {
  it.each([
    [{ field: 'mos_met', previous: false, current: true, delta: null }, 'mos met', 'no to yes'],
    [{ field: 'expected_return_pct', previous: 10.5, current: 12, delta: 1.5 }, 'expected return %', '10.50 to 12 (+1.50)'],
    [{ name: 'roe_pct', previous: null, current: 'high', delta: -0.125 }, 'roe %', 'not set to high (\u22120.13)'],
    [{ field: 'conviction', previous: 70, current: 64 }, 'conviction', '70 to 64'],
  ])('%j', (row, field, change) => {
    expect(diffRow(row)).toEqual({ field, change });
  });
});

describe('what changed sections', () => {
  it('lists verdict and metric rows, then the kill criteria', () => {
    const section = revisionSection(
      RevisionDiff.parse({ previous_revision: 2, verdict_diff: [{ field: 'stance', previous: 'hold', current: 'buy' }], metric_diff: [{ name: 'pe', previous: 20, current: 22, delta: 2 }], kill_criteria: { added: ['Margins below 18%'], removed: ['Deal loss'] } }),
    );
    expect(section).toEqual({
      title: 'Since revision 2',
      rows: [
        { field: 'stance', change: 'hold to buy' },
        { field: 'pe', change: '20 to 22 (+2.00)' },
      ],
      notes: ['Added as something that would prove the thesis wrong: Margins below 18%', 'Removed as something that would prove the thesis wrong: Deal loss'],
    });
  });

  it('names revision 1 when the previous one is not given, and the refresh section', () => {
    expect(revisionSection(RevisionDiff.parse({})).title).toBe('Since revision 1');
    expect(refreshSection(RefreshDiff.parse({}))).toEqual({ title: 'Since the last refresh of this revision', rows: [], notes: [] });
  });
});
