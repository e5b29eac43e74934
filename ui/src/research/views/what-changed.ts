// Pure rules of "What changed": each compared field as one line.
import { MINUS } from '../../format/numbers';
import type { DiffValue, RefreshDiff, RevisionDiff } from '../../ops/schemas/research';

export const NOTHING_CHANGED = 'Nothing in the verdict changed.';

export function diffFieldName(field: string): string {
  return field.replaceAll('_pct', ' %').replaceAll('_', ' ');
}

export function diffValue(value: DiffValue | undefined): string {
  if (value === null || value === undefined) return 'not set';
  if (typeof value === 'boolean') return value ? 'yes' : 'no';
  if (typeof value === 'number') return Number.isInteger(value) ? String(value) : value.toFixed(2);
  return value;
}

export interface DiffRow {
  field: string;
  change: string;
}

export function diffRow(row: { field?: string; name?: string; previous?: DiffValue | undefined; current?: DiffValue | undefined; delta?: number | null | undefined }): DiffRow {
  const delta = typeof row.delta === 'number' && Number.isFinite(row.delta) ? ` (${row.delta >= 0 ? '+' : MINUS}${Math.abs(row.delta).toFixed(2)})` : '';
  return { field: diffFieldName(row.field || row.name || ''), change: `${diffValue(row.previous)} to ${diffValue(row.current)}${delta}` };
}

export interface DiffSection {
  title: string;
  rows: DiffRow[];
  notes: string[];
}

export function refreshSection(diff: RefreshDiff): DiffSection {
  return { title: 'Since the last refresh of this revision', rows: diff.verdict_diff.map(diffRow), notes: [] };
}

export function revisionSection(diff: RevisionDiff): DiffSection {
  const kill = diff.kill_criteria;
  return {
    title: `Since revision ${diff.previous_revision ?? 1}`,
    rows: [...diff.verdict_diff.map(diffRow), ...diff.metric_diff.map(diffRow)],
    notes: [
      ...(kill?.added ?? []).map((text) => `Added as something that would prove the thesis wrong: ${text}`),
      ...(kill?.removed ?? []).map((text) => `Removed as something that would prove the thesis wrong: ${text}`),
    ],
  };
}
