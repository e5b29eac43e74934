// Pure rules of the verdict sheet: the masthead, the scorecard readouts and
// tags, and the notes under them. The view only lays these out.
import { MINUS } from '../../format/numbers';
import type { ComputedVerdict, ResearchSubjectAnswer, Scorecard } from '../../ops/schemas/research';
import { auditOutcome, type Outcome } from '../../ui/outcomes';

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const spaced = (value: string) => value.replaceAll('_', ' ');

/** "_" as spaces, each word capitalised. */
export function titleCase(value: string): string {
  return spaced(value).replace(/\b([a-z])/g, (letter) => letter.toUpperCase());
}

/** "+" for values of at least 0, else U+2212, then the absolute value with one decimal. */
export function signedOneDecimal(value: number): string {
  return `${value >= 0 ? '+' : MINUS}${Math.abs(value).toFixed(1)}`;
}

/** The conviction record: `conviction`, else `computed`. */
export function convictionRecord(verdict: ComputedVerdict): Scorecard | undefined {
  return verdict.conviction ?? verdict.computed;
}

export function convictionTotal(verdict: ComputedVerdict): number | undefined {
  const total = convictionRecord(verdict)?.total;
  if (isNumber(total)) return total;
  return isNumber(verdict.conviction_score) ? verdict.conviction_score : undefined;
}

export interface Masthead {
  kind: string;
  lite: boolean;
  stamp: string | null;
  identity: string;
}

export function masthead(answer: ResearchSubjectAnswer, verdict: ComputedVerdict, stamp: (ts: number) => string): Masthead {
  const dossier = answer.dossier;
  const revision = dossier?.revision;
  const filed = answer.verdict?.created_ts ?? dossier?.updated_ts;
  const sector = answer.sector || dossier?.sector;
  const evidence = verdict.evidence_count ?? answer.evidence_count;
  const supplied = verdict.user_supplied_count ?? answer.user_supplied_count;
  const parts: string[] = [];
  if (dossier?.exchange) parts.push(dossier.exchange.toUpperCase());
  if (sector) parts.push(sector.toUpperCase() + (answer.sector_source ? ` (${answer.sector_source})` : ''));
  if (isNumber(evidence) && evidence > 0) parts.push(`${evidence} EVIDENCE ROWS`);
  if (isNumber(supplied) && supplied > 0) parts.push(`${supplied} OPERATOR-SUPPLIED FIELD${supplied === 1 ? '' : 'S'}`);
  return {
    kind: isNumber(revision) ? `DOSSIER \u00b7 REVISION ${revision}` : 'DOSSIER',
    lite: dossier?.mode === 'lite',
    stamp: isNumber(filed) && filed > 0 ? `FILED ${stamp(filed)}`.toUpperCase() : null,
    identity: parts.length > 0 ? parts.join('  \u00b7  ') : 'IDENTITY NOT RESOLVED',
  };
}

export function computedAssessment(verdict: ComputedVerdict): string {
  return titleCase(verdict.valuation_verdict || 'incomplete');
}

export interface Readout {
  label: string;
  value: string;
  /** 0..1, when the readout has a meter. */
  meter?: number;
}

export interface CheckTag {
  label: string;
  value: string;
  outcome: Outcome;
}

export interface ScorecardView {
  readouts: Readout[];
  tags: CheckTag[];
  label: string;
}

const MISSING_VALUE = '\u2014';

export function scorecard(verdict: ComputedVerdict): ScorecardView {
  const record = convictionRecord(verdict);
  const total = convictionTotal(verdict);
  const quality = isNumber(verdict.quality_score) ? verdict.quality_score : undefined;
  const confidence = isNumber(verdict.confidence) ? verdict.confidence : undefined;
  const expected = isNumber(verdict.expected_return_pct) ? verdict.expected_return_pct : undefined;
  const readouts: Readout[] = [
    total === undefined ? { label: 'Conviction', value: MISSING_VALUE } : { label: 'Conviction', value: `${Math.round(total)}/100`, meter: total / 100 },
    quality === undefined ? { label: 'Quality', value: MISSING_VALUE } : { label: 'Quality', value: `${quality.toFixed(1)}/10`, meter: quality / 10 },
    confidence === undefined ? { label: 'Confidence', value: MISSING_VALUE } : { label: 'Confidence', value: `${(confidence * 100).toFixed(0)}%`, meter: confidence },
    { label: 'Expected return', value: expected === undefined ? MISSING_VALUE : `${signedOneDecimal(expected)}%` },
  ];

  const tags: CheckTag[] = [];
  const passed = isNumber(record?.gates_passed) ? record?.gates_passed : verdict.gates_passed;
  const gates = isNumber(record?.gates_total) ? record?.gates_total : verdict.gates_total;
  if (isNumber(passed) && isNumber(gates)) tags.push({ label: 'Gates', value: `${passed}/${gates}`, outcome: passed >= gates ? 'supported' : 'bounded' });
  const mos = isNumber(verdict.required_mos_pct) ? verdict.required_mos_pct : verdict.mos_required_pct;
  if (isNumber(mos)) {
    const met = verdict.mos_met;
    const suffix = met === true ? ' met' : met === false ? ' missed' : '';
    tags.push({ label: 'MoS required', value: `${mos.toFixed(0)}%${suffix}`, outcome: met === true ? 'supported' : met === false ? 'exception' : 'neutral' });
  }
  if (verdict.valuation_verdict) tags.push({ label: 'Valuation', value: spaced(verdict.valuation_verdict), outcome: 'neutral' });
  if (verdict.moat_rating) tags.push({ label: 'Moat', value: verdict.moat_rating, outcome: 'neutral' });
  if (isNumber(verdict.expectations_gap_pct)) {
    tags.push({ label: 'Expectations gap', value: `${signedOneDecimal(verdict.expectations_gap_pct)}%`, outcome: verdict.expectations?.flagged === true ? 'bounded' : 'neutral' });
  }

  const label: string[] = [];
  if (total !== undefined) label.push(`Conviction ${Math.trunc(total)} of 100`);
  if (quality !== undefined) label.push(`Quality ${quality.toFixed(1)} of 10`);
  if (confidence !== undefined) label.push(`Confidence ${(confidence * 100).toFixed(0)} percent`);
  if (expected !== undefined) label.push(`Expected return ${signedOneDecimal(expected)} percent`);
  if (verdict.valuation_verdict) label.push(`Valuation ${verdict.valuation_verdict}`);
  if (verdict.moat_rating) label.push(`Moat ${verdict.moat_rating}`);
  return { readouts, tags, label: label.join(', ') };
}

export function auditTag(status: string | null | undefined): CheckTag {
  return status ? { label: 'Status', value: spaced(status), outcome: auditOutcome(status) } : { label: 'Status', value: 'not audited', outcome: 'neutral' };
}

/** The notes under the scorecard, in order, each shown when it applies. */
export function confidenceNote(verdict: ComputedVerdict): string | null {
  return !isNumber(verdict.confidence) && (verdict.cons ?? []).length === 0 ? 'Confidence has not been established.' : null;
}

export function weightNote(verdict: ComputedVerdict): string | null {
  const record = convictionRecord(verdict);
  const unknown = record?.weight_unknown;
  if (convictionTotal(verdict) === undefined || !isNumber(unknown) || !(unknown > 0)) return null;
  const available = isNumber(record?.weight_available) ? record.weight_available : 0;
  return `Scored over ${available.toFixed(0)} of 100 weight. ${unknown.toFixed(0)} could not be scored and was removed from the denominator, not defaulted to zero.`;
}

export const QUALITY_BASIS_NOTE = 'The financial half is reproducible from the filings; the news half is not.';

export function qualityBasis(verdict: ComputedVerdict, hasNewsBrief: boolean): string | null {
  const breakdown = verdict.quality_breakdown;
  if (hasNewsBrief || !breakdown || !isNumber(breakdown.news) || breakdown.news === 0 || !isNumber(breakdown.financial)) return null;
  const rows = isNumber(breakdown.rows_counted) ? breakdown.rows_counted : 0;
  return `${breakdown.financial.toFixed(1)} financials ${breakdown.news < 0 ? MINUS : '+'} ${Math.abs(breakdown.news).toFixed(1)} news \u00b7 ${rows} rows`;
}

export interface HardFlag {
  stamp: string;
  text: string;
}

/** Hard flags are free-form records; only their `flag` and `detail` texts are read. */
export function hardFlags(verdict: ComputedVerdict): HardFlag[] {
  const list = convictionRecord(verdict)?.hard_flags ?? verdict.hard_flags ?? [];
  return list.map((entry) => {
    const record = entry !== null && typeof entry === 'object' ? (entry as Record<string, unknown>) : {};
    const flag = typeof record.flag === 'string' ? record.flag : '';
    const detail = typeof record.detail === 'string' && record.detail !== '' ? record.detail : 'No detail was recorded.';
    return { stamp: spaced(flag), text: detail };
  });
}

export interface Scenario {
  title: 'Bear' | 'Base' | 'Bull';
  outcome: Outcome;
  text: string;
}

export function scenarios(verdict: ComputedVerdict): Scenario[] {
  const bbb = verdict.bear_base_bull;
  if (!bbb || (!bbb.bear && !bbb.base && !bbb.bull)) return [];
  return [
    { title: 'Bear', outcome: 'exception', text: bbb.bear || 'Not filed.' },
    { title: 'Base', outcome: 'neutral', text: bbb.base || 'Not filed.' },
    { title: 'Bull', outcome: 'supported', text: bbb.bull || 'Not filed.' },
  ];
}

export const VERDICT_FOOTER = 'Computed from the filed stages below. Informational research and assessment \u2014 not advice, and not a personalised trade direction.';

export function stagesLine(verdict: ComputedVerdict): string | null {
  return isNumber(verdict.stages_completed) && isNumber(verdict.stages_total) ? `${verdict.stages_completed}/${verdict.stages_total} STAGES` : null;
}
