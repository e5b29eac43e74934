// Answer shapes of the research dossiers, their stages, briefs, audits,
// evidence inputs and fundamentals uploads.
import { z } from 'zod';
import { dflt, map, mayBeMissing, numberOrText, openRecord, optional } from '../../core/decode';
import { recordAtDefaults, count, flag, listOr, orNull, text } from './common';

export const FrozenItem = openRecord({
  title: text(),
  url: text(),
  source: optional(z.string()),
  published_at: optional(z.string()),
  tier: optional(z.string()),
  matched: listOr(z.string()),
});
export type FrozenItem = z.infer<typeof FrozenItem>;

export const FrozenPayload = openRecord({
  event: optional(z.string()),
  event_class: optional(z.number()),
  banner: optional(z.string()),
  detected_ts: optional(z.number()),
  detected_date: optional(z.string()),
  built_date: optional(z.string()),
  items: listOr(FrozenItem),
});
export type FrozenPayload = z.infer<typeof FrozenPayload>;

export const SinceFiledEvent = openRecord({
  id: text(),
  kind: dflt(z.string(), 'news'),
  when: optional(z.string()),
  when_ts: optional(z.number()),
  headline: text(),
  source: optional(z.string()),
  source_tier: optional(z.string()),
  citable: flag(false),
  event: optional(z.string()),
  event_label: optional(z.string()),
  says: optional(z.string()),
  touches: listOr(z.string()),
  matches: listOr(openRecord({ rule: text(), label: text() })),
});
export type SinceFiledEvent = z.infer<typeof SinceFiledEvent>;

export const SinceFiled = openRecord({
  filed_ts: optional(z.number()),
  checked_ts: optional(z.number()),
  events: listOr(SinceFiledEvent),
  aged_stages: listOr(
    openRecord({
      stage: text(),
      types: listOr(z.string()),
      headline: optional(z.string()),
      source: optional(z.string()),
    }),
  ),
  counts: orNull(
    openRecord({ filings: count(), news: count(), macro: count(), matched: count(), hidden: count() }),
  ),
  news_state: dflt(z.string(), 'quiet'),
  refresh: orNull(
    openRecord({
      stages: listOr(z.string()),
      full_revision_recommended: flag(false),
      says: optional(z.string()),
    }),
  ),
});
export type SinceFiled = z.infer<typeof SinceFiled>;

export const Freshness = openRecord({
  state: dflt(z.string(), 'current'),
  says: text(),
  age_days: optional(z.number()),
  stale: flag(false),
  last_checked_ts: optional(z.number()),
  new_filings: optional(z.number()),
  new_company_news: optional(z.number()),
  news_aged_stages: listOr(z.string()),
  price_change_since_filed_pct: optional(z.number()),
  index_change_since_filed_pct: optional(z.number()),
  next_results: orNull(
    openRecord({ period: optional(z.string()), meeting_date: optional(z.string()), says: optional(z.string()) }),
  ),
});
export type Freshness = z.infer<typeof Freshness>;

/** A compared value: a number, a text or a boolean; anything else reads as null. */
export const DiffValue = orNull(z.union([z.number(), z.string(), z.boolean()]));
export type DiffValue = z.infer<typeof DiffValue>;

export const ValueChange = openRecord({
  field: text(),
  previous: DiffValue,
  current: DiffValue,
  delta: orNull(z.number()),
});
export type ValueChange = z.infer<typeof ValueChange>;

export const RevisionDiff = openRecord({
  previous_revision: optional(z.number()),
  current_revision: optional(z.number()),
  verdict_diff: listOr(ValueChange),
  metric_diff: listOr(
    openRecord({ name: text(), previous: DiffValue, current: DiffValue, delta: orNull(z.number()) }),
  ),
  kill_criteria: orNull(
    openRecord({ added: listOr(z.string()), removed: listOr(z.string()), kept: listOr(z.string()) }),
  ),
});
export type RevisionDiff = z.infer<typeof RevisionDiff>;

export const RefreshDiff = openRecord({
  previous_ts: optional(z.number()),
  current_ts: optional(z.number()),
  verdict_diff: listOr(ValueChange),
});
export type RefreshDiff = z.infer<typeof RefreshDiff>;

const EffectNoteRecord = openRecord({ says: optional(z.string()) });
/** A short note on an effect; optional, and null when unreadable. */
export const EffectNote = orNull(EffectNoteRecord);
export type EffectNote = z.infer<typeof EffectNoteRecord>;

export const PlainNewsItem = openRecord({
  headline: text(),
  source: optional(z.string()),
  published: optional(z.string()),
  sure: text(),
  effect: text(),
  touches: listOr(z.string()),
  why: optional(z.string()),
  moved_value: flag(false),
  event: optional(z.string()),
  price_move: optional(z.string()),
  market_disagrees: flag(false),
});
export type PlainNewsItem = z.infer<typeof PlainNewsItem>;

export const PlainNewsBrief = openRecord({
  says: text(),
  items: listOr(PlainNewsItem),
  more: count(),
  value_effect: EffectNote,
  score_effect: EffectNote,
  coverage: EffectNote,
  words: recordAtDefaults({
      sure: dflt(map(z.string()), {}),
      effect: dflt(map(z.string()), {}),
      touches: dflt(map(z.string()), {}),
    }),
});
export type PlainNewsBrief = z.infer<typeof PlainNewsBrief>;

export const Dossier = openRecord({
  verdict_summary: optional(z.string()),
  audit_status: optional(z.string()),
  evidence_updated_ts: optional(z.number()),
  id: numberOrText(),
  subject: optional(z.string()),
  exchange: optional(z.string()),
  stage: optional(z.string()),
  status: optional(z.string()),
  revised_at: optional(z.number()),
  opened_at: optional(z.number()),
  revision: optional(z.number()),
  frozen: optional(z.boolean()),
  stage_cursor: optional(z.string()),
  created_ts: optional(z.number()),
  updated_ts: optional(z.number()),
  frozen_json: optional(z.string()),
  user_supplied_marker: optional(z.string()),
  sector: optional(z.string()),
  mode: optional(z.string()),
  freshness: orNull(Freshness),
});
export type Dossier = z.infer<typeof Dossier>;

export const ResearchBrief = openRecord({
  question: optional(z.string()),
  falsifiers: optional(z.array(z.string())),
  approved: optional(z.boolean()),
  override_reason: optional(z.string()),
  edge_sentence: optional(z.string()),
  research_question: optional(z.string()),
  overridden: optional(z.boolean()),
  complete: optional(z.boolean()),
});
export type ResearchBrief = z.infer<typeof ResearchBrief>;

export const FalsifierCandidate = openRecord({
  text: z.string(),
  rationale: optional(z.string()),
  failing: optional(z.boolean()),
});
export type FalsifierCandidate = z.infer<typeof FalsifierCandidate>;

/** A research stage; `key` is always set after decoding: its key, else its stage_key, else "". */
export const Stage = openRecord({
  id: optional(numberOrText()),
  key: optional(z.string()),
  title: optional(z.string()),
  status: optional(z.string()),
  findings_json: optional(z.unknown()),
  updated_at: optional(z.number()),
  stage_key: optional(z.string()),
  confidence: optional(z.number()),
  completed_ts: optional(z.number()),
  coverage: optional(z.number()),
  coverage_filled: orNull(z.number()),
  coverage_required: orNull(z.number()),
}).transform((stage) => ({ ...stage, key: stage.key ?? stage.stage_key ?? '' }));
export type Stage = z.infer<typeof Stage>;

export const Scorecard = openRecord({
  total: optional(z.number()),
  weight_available: optional(z.number()),
  weight_unknown: optional(z.number()),
  categories: optional(z.array(z.unknown())),
  gates_passed: optional(z.number()),
  gates_total: optional(z.number()),
  hard_flags: optional(z.array(z.unknown())),
  mode: optional(z.string()),
  note: optional(z.string()),
});
export type Scorecard = z.infer<typeof Scorecard>;

export const ProCon = openRecord({ point: optional(z.string()), stage: optional(z.string()) });
export type ProCon = z.infer<typeof ProCon>;

export const RedFlag = openRecord({ flag: optional(z.string()), stage: optional(z.string()) });
export type RedFlag = z.infer<typeof RedFlag>;

export const ComputedVerdict = openRecord({
  conviction_score: optional(z.number()),
  conviction: optional(Scorecard),
  expected_return_pct: optional(z.number()),
  quality_score: optional(z.number()),
  confidence: optional(z.number()),
  confidence_pct: optional(z.number()),
  valuation_verdict: optional(z.string()),
  moat_rating: optional(z.string()),
  required_mos_pct: optional(z.number()),
  mos_required_pct: optional(z.number()),
  mos_met: optional(z.boolean()),
  upside_pct: optional(z.number()),
  gates_passed: optional(z.number()),
  gates_total: optional(z.number()),
  hard_flags: optional(z.array(z.unknown())),
  weight_unknown: optional(z.number()),
  pros: orNull(z.array(ProCon)),
  cons: orNull(z.array(ProCon)),
  red_flags: orNull(z.array(RedFlag)),
  bear_base_bull: orNull(
    openRecord({ bear: optional(z.string()), base: optional(z.string()), bull: optional(z.string()) }),
  ),
  quality_breakdown: orNull(
    openRecord({
      financial: optional(z.number()),
      news: optional(z.number()),
      rows_counted: optional(z.number()),
    }),
  ),
  expectations_gap_pct: orNull(z.number()),
  expectations: orNull(openRecord({ flagged: optional(z.boolean()) })),
  stages_completed: orNull(z.number()),
  stages_total: orNull(z.number()),
  evidence_count: orNull(z.number()),
  user_supplied_count: orNull(z.number()),
  computed: optional(Scorecard),
});
export type ComputedVerdict = z.infer<typeof ComputedVerdict>;

export const Verdict = openRecord({
  stance: optional(z.string()),
  conviction: optional(Scorecard),
  computed: optional(ComputedVerdict),
  scorecard: optional(Scorecard),
  note: optional(z.string()),
  created_ts: orNull(z.number()),
});
export type Verdict = z.infer<typeof Verdict>;

export const PrescreenCheck = openRecord({
  name: z.string(),
  verdict: optional(z.string()),
  reason: optional(z.string()),
  value: optional(z.number()),
  threshold: optional(z.number()),
  comparison: optional(z.string()),
  rationale: optional(z.string()),
  missing: optional(z.array(z.string())),
});
export type PrescreenCheck = z.infer<typeof PrescreenCheck>;

export const Prescreen = openRecord({
  verdict: optional(z.string()),
  checks: optional(z.array(PrescreenCheck)),
  kill_reasons: optional(z.array(z.string())),
  overridden: optional(z.boolean()),
  note: optional(z.string()),
  override_reason: optional(z.string()),
});
export type Prescreen = z.infer<typeof Prescreen>;

export const AuditAnalysis = openRecord({ model: optional(z.string()), text: optional(z.string()) });
export type AuditAnalysis = z.infer<typeof AuditAnalysis>;

export const AuditIssue = openRecord({
  severity: optional(z.string()),
  category: optional(z.string()),
  paths: optional(z.array(z.string())),
  note: optional(z.string()),
});
export type AuditIssue = z.infer<typeof AuditIssue>;

export const AuditFinding = openRecord({
  claim: optional(z.string()),
  verdict: optional(z.string()),
  detail: optional(z.string()),
  severity: optional(z.string()),
  written_path: optional(z.string()),
  computed_path: optional(z.string()),
  note: optional(z.string()),
});
export type AuditFinding = z.infer<typeof AuditFinding>;

export const Audit = openRecord({
  ok: optional(z.boolean()),
  status: optional(z.string()),
  analyses: optional(z.array(AuditAnalysis)),
  analysis: optional(z.array(AuditIssue)),
  findings: optional(z.array(AuditFinding)),
  independence: optional(z.string()),
  model: optional(z.string()),
  independent: optional(z.boolean()),
  dropped: optional(z.number()),
  cached: optional(z.boolean()),
  detail: optional(z.string()),
  error_code: optional(z.string()),
  audit_status: optional(z.string()),
  revision: orNull(z.number()),
  prompt_version: optional(z.string()),
  input_sha256: optional(z.string()),
  created_ts: orNull(z.number()),
});
export type Audit = z.infer<typeof Audit>;

export const AgentRun = openRecord({
  id: numberOrText(),
  stage: optional(z.string()),
  started_at: optional(z.number()),
});
export type AgentRun = z.infer<typeof AgentRun>;

export const InputRequest = openRecord({
  input_id: optional(numberOrText()),
  id: optional(numberOrText()),
  subject: optional(z.string()),
  stage_key: optional(z.string()),
  kind: optional(z.string()),
  accepts: optional(z.array(z.string())),
  field: optional(z.string()),
  prompt: optional(z.string()),
  source_label: optional(z.string()),
  as_of: optional(z.string()),
  status: optional(z.string()),
  created_at: optional(z.number()),
});
export type InputRequest = z.infer<typeof InputRequest>;

export const Delivery = openRecord({
  ok: optional(z.boolean()),
  delivered: optional(z.boolean()),
  channel: optional(z.string()),
  detail: optional(z.string()),
  message_id: optional(numberOrText()),
  error: optional(z.string()),
});
export type Delivery = z.infer<typeof Delivery>;

export const PeriodMapping = openRecord({ typed: optional(z.string()), resolved: optional(z.string()) });
export type PeriodMapping = z.infer<typeof PeriodMapping>;

export const StatementConflict = openRecord({
  period: optional(z.string()),
  statement: optional(z.string()),
  metric: optional(z.string()),
  yours: optional(z.number()),
  stored: optional(z.number()),
  stored_provider: optional(z.string()),
});
export type StatementConflict = z.infer<typeof StatementConflict>;

export const ReturnBucket = openRecord({
  n: optional(z.number()),
  mean_return_pct: optional(z.number()),
  median_return_pct: optional(z.number()),
  worst_pct: optional(z.number()),
  best_pct: optional(z.number()),
});
export type ReturnBucket = z.infer<typeof ReturnBucket>;

const LowMedianHigh = {
  low: optional(z.number()),
  median: optional(z.number()),
  high: optional(z.number()),
};

export const ValuationScreen = openRecord({
  name: text(),
  value: optional(z.number()),
  reason: optional(z.string()),
  missing: listOr(z.string()),
  ...LowMedianHigh,
  detail: optional(openRecord({ sensitivity: optional(openRecord(LowMedianHigh)) })),
});
export type ValuationScreen = z.infer<typeof ValuationScreen>;

export const ChecklistItem = openRecord({
  n: optional(numberOrText()),
  phase: optional(z.string()),
  question: optional(z.string()),
  answered: optional(z.boolean()),
  not_applicable: optional(z.boolean()),
  unanswered_phase: optional(z.string()),
});
export type ChecklistItem = z.infer<typeof ChecklistItem>;

export const ResearchListAnswer = openRecord({ ok: flag(false), dossiers: listOr(Dossier) });
export type ResearchListAnswer = z.infer<typeof ResearchListAnswer>;

export const ResearchSubjectAnswer = openRecord({
  ok: flag(false),
  dossier: optional(Dossier),
  stages: listOr(Stage),
  verdict: optional(Verdict),
  prescreen: optional(Prescreen),
  brief: optional(ResearchBrief),
  pending_inputs: optional(z.array(InputRequest)),
  audit: optional(Audit),
  audit_input_sha256: optional(z.string()),
  agent_runs: optional(z.array(AgentRun)),
  frozen: orNull(FrozenPayload),
  since_filed: orNull(SinceFiled),
  freshness: orNull(Freshness),
  revision_diff: orNull(RevisionDiff),
  refresh_diff: orNull(RefreshDiff),
  plain_brief: orNull(openRecord({ news: orNull(PlainNewsBrief) })),
  sector: orNull(z.string()),
  sector_source: orNull(z.string()),
  evidence_count: orNull(z.number()),
  user_supplied_count: orNull(z.number()),
  user_supplied_marker: orNull(z.string()),
  sources_used: orNull(
    z.array(openRecord({ id: z.string(), name: text(), license_class: optional(z.string()) })),
  ),
});
export type ResearchSubjectAnswer = z.infer<typeof ResearchSubjectAnswer>;

export const ResearchCursorAnswer = openRecord({
  ok: optional(z.boolean()),
  dossier: optional(
    openRecord({
      id: mayBeMissing(z.unknown()),
      revision: mayBeMissing(z.unknown()),
      stage_cursor: optional(z.string()),
      status: optional(z.string()),
      updated_ts: mayBeMissing(z.unknown()),
    }),
  ),
});
export type ResearchCursorAnswer = z.infer<typeof ResearchCursorAnswer>;

export const OpenDossierAnswer = openRecord({
  ok: optional(z.boolean()),
  dossier: optional(Dossier),
  detail: optional(z.string()),
  subject: optional(z.string()),
  created: optional(z.boolean()),
  subject_warning: optional(z.string()),
  prescreen_warning: optional(z.string()),
});
export type OpenDossierAnswer = z.infer<typeof OpenDossierAnswer>;

export const AdvanceResearchAnswer = openRecord({
  ok: optional(z.boolean()),
  dossier: optional(Dossier),
  stage: optional(z.union([Stage, z.string()])),
  next_stage: optional(z.string()),
  done: optional(z.boolean()),
  busy: optional(z.boolean()),
  detail: optional(z.string()),
  error_code: optional(z.string()),
  requested_inputs: optional(z.array(InputRequest)),
  dossier_complete: optional(z.boolean()),
  evidence_added: optional(z.number()),
});
export type AdvanceResearchAnswer = z.infer<typeof AdvanceResearchAnswer>;

export const RestartResearchAnswer = openRecord({
  ok: optional(z.boolean()),
  dossier: optional(Dossier),
  detail: optional(z.string()),
});
export type RestartResearchAnswer = z.infer<typeof RestartResearchAnswer>;

export const RedoStageAnswer = openRecord({
  ok: optional(z.boolean()),
  stage: optional(z.string()),
  prior_status: optional(z.string()),
  evidence_dropped: optional(z.number()),
  dossier: optional(Dossier),
  note: optional(z.string()),
  detail: optional(z.string()),
  error_code: optional(z.string()),
});
export type RedoStageAnswer = z.infer<typeof RedoStageAnswer>;

export const RefreshStagesAnswer = openRecord({
  ok: flag(false),
  subject: optional(z.string()),
  stages: listOr(z.string()),
  full_revision_recommended: flag(false),
  error_code: optional(z.string()),
  detail: optional(z.string()),
  note: optional(z.string()),
});
export type RefreshStagesAnswer = z.infer<typeof RefreshStagesAnswer>;

export const SuggestFalsifiersAnswer = openRecord({
  ok: optional(z.boolean()),
  candidates: listOr(FalsifierCandidate),
});
export type SuggestFalsifiersAnswer = z.infer<typeof SuggestFalsifiersAnswer>;

export const SetBriefAnswer = openRecord({ ok: optional(z.boolean()), complete: optional(z.boolean()) });
export type SetBriefAnswer = z.infer<typeof SetBriefAnswer>;

export const ResearchReportAnswer = openRecord({
  ok: optional(z.boolean()),
  path: optional(z.string()),
  bytes: optional(z.number()),
  pages: optional(z.number()),
  filename: optional(z.string()),
  caption: optional(z.string()),
  delivery: optional(Delivery),
  detail: optional(z.string()),
  error_code: optional(z.string()),
});
export type ResearchReportAnswer = z.infer<typeof ResearchReportAnswer>;

export const CalibrationAnswer = openRecord({
  ok: optional(z.boolean()),
  buckets: optional(z.array(z.unknown())),
  min_sample: optional(z.number()),
  detail: optional(z.string()),
  sample: optional(z.number()),
  status: optional(z.string()),
  verdicts_seen: optional(z.number()),
  by_band: optional(map(ReturnBucket)),
  by_margin_of_safety: optional(openRecord({ met: optional(ReturnBucket), not_met: optional(ReturnBucket) })),
  top_band_separation_pct: optional(z.number()),
  separation_note: optional(z.string()),
  benchmark_note: optional(z.string()),
  screen_health: orNull(
    openRecord({
      n: optional(z.number()),
      kills: optional(z.number()),
      kill_rate_pct: optional(z.number()),
      finding: optional(z.string()),
    }),
  ),
});
export type CalibrationAnswer = z.infer<typeof CalibrationAnswer>;

export const ChecklistAnswer = openRecord({
  ok: optional(z.boolean()),
  subject: optional(z.string()),
  answered: optional(z.number()),
  total: optional(z.number()),
  applicable_total: optional(z.number()),
  items: listOr(ChecklistItem),
  note: optional(z.string()),
  detail: optional(z.string()),
});
export type ChecklistAnswer = z.infer<typeof ChecklistAnswer>;

export const ValuationAnswer = openRecord({
  ok: flag(false),
  subject: optional(z.string()),
  screens: dflt(map(ValuationScreen), {}),
  inputs_used: dflt(map(z.unknown()), {}),
  roic_hurdle_pct: optional(z.number()),
  detail: optional(z.string()),
});
export type ValuationAnswer = z.infer<typeof ValuationAnswer>;

export const TripwireAnswer = openRecord({
  ok: flag(false),
  checked: flag(false),
  frozen: flag(false),
  already_frozen: flag(false),
  reason: optional(z.string()),
  detail: optional(z.string()),
  items_scanned: count(),
  hits: count(),
  new_items: count(),
  frozen_payload: orNull(FrozenPayload),
  since_filed: orNull(SinceFiled),
  freshness: orNull(Freshness),
});
export type TripwireAnswer = z.infer<typeof TripwireAnswer>;

export const ResearchInputsAnswer = openRecord({ ok: flag(true), inputs: listOr(InputRequest) });
export type ResearchInputsAnswer = z.infer<typeof ResearchInputsAnswer>;

export const SubmitInputAnswer = openRecord({
  ok: optional(z.boolean()),
  error_code: optional(z.string()),
  input_id: optional(numberOrText()),
  accepted: optional(z.boolean()),
  detail: optional(z.string()),
  status: optional(z.string()),
  fetch_id: optional(numberOrText()),
  kind: optional(z.string()),
  stale: optional(z.boolean()),
  age_hours: optional(z.number()),
  provenance_note: optional(z.string()),
  note: optional(z.string()),
});
export type SubmitInputAnswer = z.infer<typeof SubmitInputAnswer>;

export const MacroSheetAnswer = openRecord({
  ok: optional(z.boolean()),
  drivers: optional(z.array(z.unknown())),
  set: optional(map(z.number())),
  failed: optional(map(z.string())),
  satisfies_required_source_for: optional(z.array(z.string())),
  still_unset: optional(map(z.array(z.string()))),
  note: optional(z.string()),
  detail: optional(z.string()),
  error_code: optional(z.string()),
});
export type MacroSheetAnswer = z.infer<typeof MacroSheetAnswer>;

export const StatementsAnswer = openRecord({
  ok: optional(z.boolean()),
  dry_run: optional(z.boolean()),
  errors: listOr(z.string()),
  periods: listOr(PeriodMapping),
  statements: listOr(z.string()),
  unmapped_headers: listOr(z.string()),
  unmapped: listOr(z.string()),
  warnings: listOr(z.string()),
  conflicts: listOr(StatementConflict),
  written: optional(z.number()),
  skipped_conflicts: optional(z.number()),
  screens: optional(
    openRecord({
      computing: listOr(z.string()),
      still_missing: dflt(map(listOr(z.string())), {}),
    }),
  ),
  detail: optional(z.string()),
  error_code: optional(z.string()),
});
export type StatementsAnswer = z.infer<typeof StatementsAnswer>;
