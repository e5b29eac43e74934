// Pure rules of the stage record: status classes and wording, the coverage
// figure and tooltip, the redo button's state and the "Filed stage" receipt.
import type { Stage } from '../../ops/schemas/research';
import { MISSING } from '../../format/numbers';

export type StatusClass = 'complete' | 'gaps' | 'notStarted';

export function statusClass(status: string): StatusClass {
  if (status === 'complete') return 'complete';
  if (status === 'partial' || status === 'abstained' || status === 'insufficient_data') return 'gaps';
  return 'notStarted';
}

export const STATUS_WORDING: Readonly<Record<StatusClass, string>> = {
  complete: 'complete',
  gaps: 'filed with gaps',
  notStarted: 'not started',
};

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export interface CoverageView {
  text: string;
  tooltip: string;
}

export function coverageView(coverage: number | null, record: Stage | undefined): CoverageView | null {
  if (coverage === null || !Number.isFinite(coverage)) return null;
  const filled = record?.coverage_filled;
  const required = record?.coverage_required;
  return {
    text: `${Math.round(coverage * 100)}%`,
    tooltip: isNumber(filled) && isNumber(required) ? `${filled} of ${required} schema fields filled with supported evidence` : 'Schema fields filled with supported evidence',
  };
}

export const FROZEN_REDO_TOOLTIP = 'Frozen \u2014 red-flag event invalidated this verdict';

export function redoTooltip(name: string, frozen: boolean): string {
  return frozen ? FROZEN_REDO_TOOLTIP : `Re-run ${name}; the other stages and fetched documents are kept`;
}

export interface FiledReceipt {
  outcome: 'supported' | 'bounded';
  fields: Array<{ label: string; value: string }>;
}

export function filedReceipt(status: string, record: Stage | undefined): FiledReceipt {
  const fields = [
    { label: 'Stage', value: record?.stage_key || record?.key || MISSING },
    { label: 'Status', value: record?.status ? record.status.replaceAll('_', ' ') : 'unknown' },
  ];
  const filled = record?.coverage_filled;
  const required = record?.coverage_required;
  if (isNumber(filled) && isNumber(required)) fields.push({ label: 'Schema fields', value: `${filled} of ${required} supported` });
  return { outcome: status === 'complete' ? 'supported' : 'bounded', fields };
}
