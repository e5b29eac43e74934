import { describe, expect, it } from 'vitest';
import type { Dossier } from '../../ops/schemas/research';
import { filterDossiers, rowBadge, rowFreshness, rowSummary, sourceSummary } from './dossier-rows';

const dossier = (fields: Partial<Dossier> & Record<string, unknown>): Dossier => ({ id: 1, freshness: null, ...fields }) as Dossier;

describe('dossier list rows', () => {
  it.each([
    [{ status: 'open', stage_cursor: 'valuation' }, false, 'Stage 6 of 9', 'neutral'],
    [{ status: 'open', stage_cursor: 'mandate' }, false, 'Stage 1 of 9', 'neutral'],
    [{ status: 'open', stage_cursor: 'audit' }, false, 'Not started', 'neutral'],
    [{ status: 'open' }, false, 'Not started', 'neutral'],
    [{ status: 'complete', stage_cursor: 'synthesis' }, false, 'Complete', 'ok'],
    [{ status: 'invalidated', stage_cursor: 'mandate' }, false, 'On hold', 'bad'],
    [{ status: 'complete' }, true, 'Running', 'accent'],
  ])('badges %o (running %s) as %s', (fields, running, text, tone) => {
    expect(rowBadge(dossier(fields), running)).toEqual({ text, tone });
  });

  it.each([
    [{ verdict_summary: 'hold_with_caution' }, 'hold with caution'],
    [{ status: 'complete' }, 'Complete · assessment unavailable'],
    [{ status: 'open', stage_cursor: 'moat' }, 'In progress · moat'],
    [{ status: 'open' }, 'In progress · mandate'],
  ])('summarises %o as %s', (fields, text) => {
    expect(rowSummary(dossier(fields))).toBe(text);
  });

  it('shows freshness only for a filed, idle dossier, coloured by state', () => {
    const fresh = (state: string) => ({ state, says: `says ${state}`, stale: false, news_aged_stages: [] }) as unknown as Dossier['freshness'];
    expect(rowFreshness(dossier({ status: 'complete', freshness: fresh('on_hold') }), false)).toEqual({ text: 'says on_hold', tone: 'bad' });
    expect(rowFreshness(dossier({ status: 'complete', freshness: fresh('out_of_date') }), false)?.tone).toBe('staged');
    expect(rowFreshness(dossier({ status: 'complete', freshness: fresh('current') }), false)?.tone).toBe('plain');
    expect(rowFreshness(dossier({ status: 'complete', freshness: fresh('current') }), true)).toBeNull();
    expect(rowFreshness(dossier({ status: 'open', freshness: fresh('current') }), false)).toBeNull();
  });

  it('filters by text over subject and exchange, and by status', () => {
    const rows = [
      dossier({ subject: 'INFY', exchange: 'NSE', status: 'complete' }),
      dossier({ subject: 'TCS', exchange: 'BSE', status: 'open' }),
      dossier({ subject: 'YES', exchange: 'NSE', status: 'invalidated' }),
      dossier({ subject: 'HDFC', exchange: 'NSE', status: 'complete', user_supplied_count: 1 }),
      dossier({ subject: 'ITC', exchange: 'NSE', status: 'complete', audit_status: 'failed' }),
    ];
    const subjects = (kept: Dossier[]) => kept.map((row) => row.subject);
    expect(subjects(filterDossiers(rows, ' bse ', 'all'))).toEqual(['TCS']);
    expect(subjects(filterDossiers(rows, '', 'complete'))).toEqual(['INFY', 'HDFC', 'ITC']);
    expect(subjects(filterDossiers(rows, '', 'incomplete'))).toEqual(['TCS', 'YES']);
    expect(subjects(filterDossiers(rows, '', 'attention'))).toEqual(['YES', 'HDFC', 'ITC']);
  });

  it('sums up source availability', () => {
    expect(sourceSummary(undefined)).toBe('Availability has not been read yet.');
    expect(sourceSummary([])).toBe('No source warnings reported.');
    expect(sourceSummary(['a'])).toBe('1 source warning');
    expect(sourceSummary(['a', 'b'])).toBe('2 source warnings');
  });
});
