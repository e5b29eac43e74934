// How the dossier list shows and filters its rows.
import type { Dossier } from '../../ops/schemas/research';
import type { Tone } from '../../ui/surfaces';
import { stagePosition } from '../stages';

export type ListFilter = 'all' | 'incomplete' | 'complete' | 'attention';

export const LIST_FILTERS: readonly { value: ListFilter; label: string }[] = [
  { value: 'all', label: 'All' },
  { value: 'incomplete', label: 'In progress' },
  { value: 'complete', label: 'Complete' },
  { value: 'attention', label: 'Needs attention' },
];

export function isListFilter(value: unknown): value is ListFilter {
  return LIST_FILTERS.some((filter) => filter.value === value);
}

/** The dossiers the search text and the filter keep, in answer order. */
export function filterDossiers(dossiers: readonly Dossier[], query: string, filter: ListFilter): Dossier[] {
  const needle = query.trim().toLowerCase();
  return dossiers.filter((dossier) => {
    const haystack = `${dossier.subject ?? ''} ${dossier.exchange ?? ''}`.toLowerCase();
    if (needle !== '' && !haystack.includes(needle)) return false;
    switch (filter) {
      case 'complete':
        return dossier.status === 'complete';
      case 'incomplete':
        return dossier.status !== 'complete';
      case 'attention':
        return (
          dossier.status === 'invalidated' ||
          dossier.audit_status === 'failed' ||
          (typeof dossier['user_supplied_count'] === 'number' && dossier['user_supplied_count'] > 0)
        );
      default:
        return true;
    }
  });
}

export interface RowBadge {
  text: string;
  tone: Tone;
}

/** The status badge of a row; `running` when the subject is the active run's. */
export function rowBadge(dossier: Dossier, running: boolean): RowBadge {
  if (running) return { text: 'Running', tone: 'accent' };
  if (dossier.status === 'complete') return { text: 'Complete', tone: 'ok' };
  if (dossier.status === 'invalidated') return { text: 'On hold', tone: 'bad' };
  const position = stagePosition(dossier.stage_cursor);
  return { text: position === 0 ? 'Not started' : `Stage ${position} of 9`, tone: 'neutral' };
}

/** The row's summary line. */
export function rowSummary(dossier: Dossier): string {
  if (dossier.verdict_summary) return dossier.verdict_summary.replaceAll('_', ' ');
  if (dossier.status === 'complete') return 'Complete · assessment unavailable';
  return `In progress · ${dossier.stage_cursor || 'mandate'}`;
}

export type FreshnessTone = 'plain' | 'bad' | 'staged';

/** The freshness line, when the row shows one. */
export function rowFreshness(dossier: Dossier, running: boolean): { text: string; tone: FreshnessTone } | null {
  const freshness = dossier.freshness;
  if (!freshness || dossier.status === 'open' || running) return null;
  return { text: freshness.says, tone: freshnessTone(freshness.state) };
}

/** How the freshness line is emphasised for a freshness state. */
export function freshnessTone(state: string): FreshnessTone {
  return state === 'on_hold' ? 'bad' : state === 'out_of_date' || state === 'new_since_filed' ? 'staged' : 'plain';
}

/** The "Source availability" summary. */
export function sourceSummary(warnings: readonly string[] | undefined): string {
  if (warnings === undefined) return 'Availability has not been read yet.';
  if (warnings.length === 0) return 'No source warnings reported.';
  return `${warnings.length} source warning${warnings.length === 1 ? '' : 's'}`;
}
