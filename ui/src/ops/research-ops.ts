// Wrappers of the research dossier, evidence, fundamentals and IPO operations.
import type { CoreAnswer } from '../core/client';
import { answer, ask, OperationRefused, whenGiven } from './request';
import { IpoCandidates, IpoDossier, IpoListAnswer } from './schemas/ipo';
import {
  AdvanceResearchAnswer,
  Audit,
  CalibrationAnswer,
  ChecklistAnswer,
  MacroSheetAnswer,
  OpenDossierAnswer,
  RedoStageAnswer,
  RefreshStagesAnswer,
  ResearchCursorAnswer,
  ResearchInputsAnswer,
  ResearchListAnswer,
  ResearchReportAnswer,
  ResearchSubjectAnswer,
  RestartResearchAnswer,
  SetBriefAnswer,
  StatementsAnswer,
  SubmitInputAnswer,
  SuggestFalsifiersAnswer,
  TripwireAnswer,
  ValuationAnswer,
} from './schemas/research';

/** A dossier, offering or input id: the core uses numbers and texts. */
export type Id = number | string;

export const EVIDENCE_REQUESTS_FAILED = 'Could not load evidence requests. Try again.';

export interface BriefRequest {
  subject: string;
  question: string;
  falsifiers: readonly string[];
  approved: boolean;
  overrideReason?: string | undefined;
  /** Overrides the brief check even without a reason. */
  override?: boolean | undefined;
}

/** The brief body: the question goes into all three question members, and into the brief itself. */
export function briefBody(request: BriefRequest): Record<string, unknown> {
  const { subject, question, falsifiers, approved, overrideReason } = request;
  return whenGiven({
    subject,
    question,
    research_question: question,
    edge_sentence: question,
    falsifiers,
    approved,
    brief: whenGiven({
      research_question: question,
      edge_sentence: question,
      falsifiers,
      override_reason: overrideReason,
    }),
    override_brief: overrideReason !== undefined || request.override === true ? true : undefined,
  });
}

export interface AdvanceOptions {
  dossierId?: Id | undefined;
  signal?: AbortSignal | undefined;
}

export interface InputsFilter {
  subject?: string | undefined;
  status?: string | undefined;
}

export const researchOps = {
  researchList: (signal?: AbortSignal) => answer('research.state', ResearchListAnswer, { signal }),

  researchSubject: (subject: string, signal?: AbortSignal) =>
    answer('research.state', ResearchSubjectAnswer, { query: { subject }, signal }),

  // The light form the run loop polls between turns.
  researchCursor: (subject: string, signal?: AbortSignal) =>
    answer('research.state', ResearchCursorAnswer, { query: { subject, detail: 'cursor' }, signal }),

  openDossier: (subject: string, exchange?: string) =>
    answer('research.open', OpenDossierAnswer, { body: whenGiven({ subject, exchange }) }),

  advanceResearch: (subject: string, options: AdvanceOptions = {}) =>
    answer('research.advance', AdvanceResearchAnswer, {
      body: whenGiven({ subject, dossier_id: options.dossierId }),
      signal: options.signal,
    }),

  restartResearch: (subject: string) => answer('research.restart', RestartResearchAnswer, { body: { subject } }),

  redoResearchStage: (subject: string, stage: string) =>
    answer('research.redoStage', RedoStageAnswer, { body: { subject, stage } }),

  refreshResearchStages: (subject: string, stages?: readonly string[]) =>
    answer('research.refresh', RefreshStagesAnswer, { body: whenGiven({ subject, stages }) }),

  suggestFalsifiers: (subject: string) =>
    answer('research.briefSuggest', SuggestFalsifiersAnswer, { body: { subject } }),

  setBrief: (request: BriefRequest) => answer('research.briefSet', SetBriefAnswer, { body: briefBody(request) }),

  requestResearchReport: (subject: string, deliver = false) =>
    answer('research.report', ResearchReportAnswer, { body: { subject, deliver } }),

  // Forcing bypasses the core's cache; the screens pass false when a cached audit will do.
  requestResearchAudit: (subject: string, force = true) =>
    answer('research.audit', Audit, { body: { subject, force } }),

  researchCalibration: (minSample = 3) =>
    answer('research.calibration', CalibrationAnswer, { query: { min_sample: String(minSample) } }),

  researchChecklist: (subject: string) => answer('research.checklist', ChecklistAnswer, { query: { subject } }),

  researchValuation: (subject: string) => answer('research.valuation', ValuationAnswer, { query: { subject } }),

  tripwireCheck: (subject: string, force = false) =>
    answer('research.tripwireCheck', TripwireAnswer, { body: { subject, force } }),

  researchInputs: async (filter: InputsFilter = {}, signal?: AbortSignal) => {
    const inputs = await answer('research.inputs', ResearchInputsAnswer, {
      query: whenGiven({ subject: filter.subject, status: filter.status }),
      signal,
    });
    if (!inputs.ok) throw new OperationRefused(EVIDENCE_REQUESTS_FAILED);
    return inputs;
  },

  // The three writes below hand back the status too: a 400 refusal arrives as data.
  submitResearchInput: (form: Readonly<Record<string, unknown>>): Promise<CoreAnswer<SubmitInputAnswer>> =>
    ask('research.inputSubmit', SubmitInputAnswer, { body: form }),

  recordMacroSheet: (sheet: Readonly<Record<string, unknown>>): Promise<CoreAnswer<MacroSheetAnswer>> =>
    ask('research.macroSheet', MacroSheetAnswer, { body: sheet }),

  ingestStatements: (upload: Readonly<Record<string, unknown>>): Promise<CoreAnswer<StatementsAnswer>> =>
    ask('fundamentals.statements', StatementsAnswer, { body: upload }),

  ipoList: () => answer('ipo.list', IpoListAnswer),

  ipoCurrent: () => answer('ipo.current', IpoCandidates),

  discoverIPO: (query: string) => answer('ipo.discover', IpoCandidates, { body: { query } }),

  openIPO: (query: string, candidate?: unknown) =>
    answer('ipo.open', IpoDossier, { body: whenGiven({ query, candidate }) }),

  ipoState: (offeringId: Id) => answer('ipo.state', IpoDossier, { query: { offering_id: String(offeringId) } }),

  restartIPO: (offeringId: Id) => answer('ipo.restart', IpoDossier, { body: { offering_id: offeringId } }),

  refreshIPO: (offeringId: Id) => answer('ipo.refresh', IpoDossier, { body: { offering_id: offeringId } }),
};
