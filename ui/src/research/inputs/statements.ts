// The statements sheet's rules: the upload body, the write gate (a write
// reads only a parse the user has seen), and the texts of a preview and of a
// write.
import { MISSING } from '../../format/numbers';
import type { StatementConflict, StatementsAnswer } from '../../ops/schemas/research';
import { requestRefusalText } from './core-refusals';

export const STATEMENTS_LABEL_REQUIRED = 'A source label is required — name the document and page these figures come from.';

export interface StatementsForm {
  csv: string;
  subject: string;
  sourceLabel: string;
  exchange: string;
  overwrite: boolean;
}

export function statementsBody(form: StatementsForm, dryRun: boolean): Record<string, unknown> {
  return {
    csv: form.csv,
    symbol: form.subject,
    exchange: form.exchange.trim(),
    source_label: form.sourceLabel.trim(),
    currency: 'INR',
    overwrite: form.overwrite,
    dry_run: dryRun,
  };
}

/** The last preview: the exact text it parsed and whether the core took it. */
export interface SeenPreview {
  csv: string;
  accepted: boolean;
  answer: StatementsAnswer;
}

/** Write reads the parse the user has seen: an accepted preview of exactly this text. */
export const canWrite = (preview: SeenPreview | null, csv: string) => preview !== null && preview.accepted && preview.csv === csv;

/** A figure with at most two decimals. */
export function figure(value: number | undefined): string {
  if (value === undefined || !Number.isFinite(value)) return MISSING;
  return String(Math.round(value * 100) / 100);
}

export function conflictLine(conflict: StatementConflict): string {
  const where = [conflict.period, conflict.statement, conflict.metric].map((part) => part ?? MISSING).join(' · ');
  return `${where} — yours ${figure(conflict.yours)} vs ${conflict.stored_provider || 'vendor'} ${figure(conflict.stored)}`;
}

export interface PreviewView {
  errors: string[];
  periods: string[];
  statements: string | null;
  unmapped: string | null;
  warnings: string[];
  conflictCount: string | null;
  conflicts: string[];
}

export function previewView(answer: StatementsAnswer): PreviewView {
  const unmapped = answer.unmapped_headers.length > 0 ? answer.unmapped_headers : answer.unmapped;
  return {
    errors: answer.errors,
    periods: answer.periods.map((period) => `${period.typed ?? MISSING}  →  ${period.resolved ?? MISSING}`),
    statements: answer.statements.length > 0 ? `Statements: ${answer.statements.join(', ')}` : null,
    unmapped:
      unmapped.length > 0
        ? `Headers stored under their own name (no canonical match): ${unmapped.join(', ')}. They are kept, not dropped — but no screen reads them.`
        : null,
    warnings: answer.warnings,
    conflictCount: answer.conflicts.length > 0 ? `${answer.conflicts.length} figure(s) disagree with a stored vendor value` : null,
    conflicts: answer.conflicts.map(conflictLine),
  };
}

export interface WriteView {
  wrote: string;
  computing: string | null;
  missing: string[];
}

export function writeView(answer: StatementsAnswer): WriteView {
  const skipped = answer.skipped_conflicts ?? 0;
  const computing = answer.screens?.computing ?? [];
  const missing = Object.entries(answer.screens?.still_missing ?? {})
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([screen, columns]) => `${screen}: ${columns.join(', ')}`);
  return {
    wrote: `Wrote ${answer.written ?? 0} figure(s).${skipped > 0 ? ` ${skipped} skipped as conflicts.` : ''}`,
    computing: computing.length > 0 ? computing.join(' · ') : null,
    missing,
  };
}

/** A refused upload: its first error, else the core's code in words. */
export const statementsRefusalText = (answer: StatementsAnswer) => answer.errors[0] ?? requestRefusalText(answer);
