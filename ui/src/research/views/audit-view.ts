// Pure rules of the hold banner and the audit sheet: every line they show,
// worked out from the answer so the views only lay them out.
import type { Audit, FrozenItem } from '../../ops/schemas/research';
import { auditOutcome, type Outcome } from '../../ui/outcomes';

const spaced = (value: string) => value.replaceAll('_', ' ');

/** "Source: “headline”", with "Source" standing in for a blank source. */
export function sourceLine(source: string | null | undefined, headline: string | null | undefined): string {
  const name = (source ?? '').trim() || 'Source';
  return `${name}: \u201c${headline ?? ''}\u201d`;
}

export const HOLD_TEXTS = {
  notice: 'On hold \u2014 a red-flag event happened after this research.',
  fallbackBanner: 'A red-flag event was detected after this verdict was computed.',
  retained: 'The stored verdict is retained for inspection and is unchanged. Restart opens a new revision with this event in evidence.',
} as const;

/** The fields of a hold item that its line shows. */
export type HoldItemFields = { [K in 'source' | 'title' | 'published_at' | 'tier']?: FrozenItem[K] | null | undefined };

/** One line per hold item; its address is never used. */
export function holdItemLine(item: HoldItemFields): string {
  let line = sourceLine(item.source, item.title);
  if (item.published_at) line += ` \u00b7 ${item.published_at.slice(0, 10)}`;
  if (item.tier === 'official') line += ' \u00b7 filing or regulator';
  else if (item.tier) line += ' \u00b7 press';
  return `${line} \u00b7 receipt kept`;
}

export interface AuditResult {
  text: string;
  outcome: Outcome;
}

export function auditResult(audit: Audit): AuditResult {
  if (audit.ok !== true) return { text: 'did not complete', outcome: 'exception' };
  const status = audit.audit_status ?? audit.status ?? 'unknown';
  return { text: spaced(status), outcome: auditOutcome(status) };
}

/** The provenance parts; the caller joins them with "  ·  ". */
export function auditProvenance(audit: Audit, stamp: (ts: number | null | undefined) => string): string[] {
  const parts = [audit.model || 'unknown model'];
  if (audit.ok !== true) parts.push('incomplete attempt');
  else parts.push(audit.independent === true ? 'independent model' : 'fresh context');
  if (audit.revision !== null && audit.revision !== undefined) parts.push(`rev ${audit.revision}`);
  if (audit.prompt_version) parts.push(audit.prompt_version);
  if (audit.input_sha256 && audit.input_sha256.length >= 12) parts.push(`sha256 ${audit.input_sha256.slice(0, 12)}\u2026`);
  if (typeof audit.created_ts === 'number') parts.push(stamp(audit.created_ts));
  if (audit.cached === true) parts.push('cached');
  return parts;
}

export function auditContext(audit: Audit): string {
  if (audit.ok !== true) return 'This attempt does not establish a completed cross-stage audit result.';
  if (audit.independent === true) return 'An independent model read the filed stages in a fresh context, with no tools, and checked for contradictions.';
  return 'The dossier was audited in a fresh context, with no tools. The audit is not recorded as an independent model.';
}

export interface AuditReceipt {
  title: string;
  stamp: string;
  outcome: Outcome;
  text: string;
  paths: string[];
}

function severityOutcome(severity: string | undefined): Outcome {
  if (severity === 'high') return 'exception';
  if (severity === 'medium') return 'bounded';
  return 'neutral';
}

const nonEmpty = (values: (string | null | undefined)[]) => values.filter((v): v is string => typeof v === 'string' && v !== '');

/** The body's receipts: the first non-empty list of a completed audit, or the error. */
export function auditReceipts(audit: Audit): AuditReceipt[] {
  if (audit.ok !== true) {
    return [
      {
        title: 'Audit did not complete',
        stamp: audit.error_code ?? '',
        outcome: 'exception',
        text: audit.detail || audit.error_code || 'No reason was returned.',
        paths: [],
      },
    ];
  }
  if (audit.analysis && audit.analysis.length > 0) {
    return audit.analysis.map((entry) => ({
      title: entry.category ? spaced(entry.category) : 'finding',
      stamp: `severity ${entry.severity || 'unknown'}`,
      outcome: severityOutcome(entry.severity),
      text: entry.note ?? '',
      paths: nonEmpty(entry.paths ?? []),
    }));
  }
  if (audit.findings && audit.findings.length > 0) {
    return audit.findings.map((finding) => ({
      title: 'contradiction',
      stamp: '',
      outcome: severityOutcome(finding.severity),
      text: nonEmpty([finding.note || finding.claim, finding.verdict, finding.detail]).join(' \u2014 '),
      paths: nonEmpty([finding.written_path, finding.computed_path]),
    }));
  }
  if (audit.analyses && audit.analyses.length > 0) {
    return audit.analyses.map((entry) => ({
      title: 'analysis',
      stamp: entry.model ?? '',
      outcome: 'neutral' as Outcome,
      text: entry.text ?? '',
      paths: [],
    }));
  }
  return [
    {
      title: 'No exception found',
      stamp: 'clean',
      outcome: 'supported',
      text: 'No grounded contradiction, coverage gap or cross-stage issue was found across the filed stages.',
      paths: [],
    },
  ];
}

/** The note about findings dropped for naming fields or numbers the dossier lacks. */
export function droppedNote(dropped: number | null | undefined): string | null {
  if (typeof dropped !== 'number' || !(dropped > 0)) return null;
  return `${dropped} unusable finding${dropped === 1 ? '' : 's'} discarded \u2014 each named a field this dossier does not have, or a number it does not contain.`;
}
