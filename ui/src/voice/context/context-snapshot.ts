import { readKiteSession } from '../../holdings/kite';
import { ALLOWED_ACTION_IDS } from '../actions/action-table';
import { cutScalars } from '../text';

// What the user is looking at, sent to the core before each voice turn. The
// revision hashes only the identity fields, so a client action can be checked
// against the screen the core saw.

export const CLIENT_PLATFORM = 'linux';
export const MAX_PENDING_INPUTS = 200;
const STATE_TEXT_LENGTH = 120;

type Id = string | number;

/** The fields of the open research subject's cached answer that the snapshot reads. */
export interface OpenDossier {
  readonly id?: Id;
  readonly subject?: string;
  readonly exchange?: string;
  readonly revision?: Id;
  readonly updated_ts?: Id;
  readonly revised_at?: Id;
  readonly stage?: string;
  readonly stage_cursor?: string;
  readonly current_stage?: string;
  readonly status?: string;
}

export interface PendingInputs {
  readonly pending_inputs?: ReadonlyArray<{ readonly id?: Id; readonly input_id?: Id; readonly status?: string }>;
}

export interface ContextInputs {
  readonly surface: string;
  readonly focusSymbol: string | null;
  /** The open portfolio row. */
  readonly openRow: { readonly symbol: string; readonly exchange?: string } | null;
  readonly researchOpenSubject: string | null;
  readonly ipoOpenOfferingId: string | null;
  readonly openDossier: OpenDossier | null;
  readonly activeRunSubject: string | null;
  /** Every cached research-subject answer. */
  readonly subjectAnswers: readonly PendingInputs[];
  /** The cached `state.get` answer, undefined without one. */
  readonly engineState: unknown;
  /** The cached `kite_status` answer, undefined without one. */
  readonly kiteStatus: unknown;
  readonly appVersion: string;
  readonly now: Date;
}

export interface ResearchState {
  subject?: string;
  stage?: string;
  status?: string;
}

export interface ContextSnapshot {
  schema_version: 1;
  context_revision: string;
  generated_at: string;
  client: string;
  app_version: string;
  current_surface: string;
  focused_entity: string;
  active_jobs: string[];
  pending_inputs: string[];
  focused_exchange?: string;
  research_identity?: string;
  portfolio_summary: Record<string, never>;
  operator_lens: Record<string, never>;
  conversation_summary: Record<string, never>;
  research_state: ResearchState;
  provider_capability: { llm: 'ready' | 'missing' | 'unknown'; kite: 'verified' | 'expired' | 'stored' | 'none' | 'unknown' };
  allowed_action_ids: string[];
  warnings: string[];
}

const record = (value: unknown): Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
const part = (value: Id | undefined): string => (value === undefined ? '' : String(value));
const byCodeUnit = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

function focusedEntity(inputs: ContextInputs): string {
  if (inputs.surface === 'portfolio') return inputs.openRow?.symbol ?? '';
  if (inputs.surface === 'research') return inputs.researchOpenSubject ?? inputs.ipoOpenOfferingId ?? '';
  return inputs.focusSymbol ?? '';
}

function focusedExchange(inputs: ContextInputs): string {
  if (inputs.surface === 'portfolio') return inputs.openRow?.exchange ?? '';
  if (inputs.surface === 'research') return inputs.openDossier?.exchange ?? '';
  return '';
}

export function pendingInputIds(answers: readonly PendingInputs[]): string[] {
  const ids = new Set<string>();
  for (const answer of answers) {
    for (const input of answer.pending_inputs ?? []) {
      if (input.status !== 'pending') continue;
      const id = input.id ?? input.input_id;
      if (id !== undefined) ids.add(String(id));
    }
  }
  return [...ids].sort(byCodeUnit).slice(0, MAX_PENDING_INPUTS);
}

function researchIdentity(dossier: OpenDossier | null): string {
  if (!dossier) return '';
  const updated = dossier.updated_ts ?? dossier.revised_at;
  return `dossier:${part(dossier.id)}:revision:${part(dossier.revision)}:updated:${part(updated)}:stage:${dossier.stage ?? ''}`;
}

function researchState(inputs: ContextInputs): ResearchState {
  const state: ResearchState = {};
  const dossier = inputs.openDossier;
  if (dossier) {
    const subject = dossier.subject ?? inputs.researchOpenSubject;
    if (subject !== undefined && subject !== null) state.subject = cutScalars(subject, STATE_TEXT_LENGTH);
    const stage = dossier.current_stage ?? dossier.stage_cursor ?? dossier.stage;
    if (stage !== undefined) state.stage = cutScalars(stage, STATE_TEXT_LENGTH);
    if (dossier.status !== undefined) state.status = dossier.status;
  }
  if (inputs.activeRunSubject !== null) {
    state.subject = cutScalars(inputs.activeRunSubject, STATE_TEXT_LENGTH);
    state.status = 'running';
  }
  return state;
}

function llmCapability(engineState: unknown): 'ready' | 'missing' | 'unknown' {
  const keySet = record(record(engineState)['llm'])['key_set'];
  return keySet === true ? 'ready' : keySet === false ? 'missing' : 'unknown';
}

function kiteCapability(answer: unknown): 'verified' | 'expired' | 'stored' | 'none' | 'unknown' {
  if (answer === undefined || answer === null) return 'unknown';
  const session = readKiteSession(answer);
  if (session.connected) return session.fresh ? 'verified' : 'expired';
  return session.pinned ? 'stored' : 'none';
}

/** The canonical identity text: compact JSON with the keys in this order. */
export function identityText(snapshot: Omit<ContextSnapshot, 'context_revision'>): string {
  const identity: Record<string, unknown> = {
    active_jobs: [...snapshot.active_jobs].sort(byCodeUnit),
    current_surface: snapshot.current_surface,
    focused_entity: snapshot.focused_entity,
  };
  if (snapshot.focused_exchange) identity['focused_exchange'] = snapshot.focused_exchange;
  identity['pending_inputs'] = [...snapshot.pending_inputs].sort(byCodeUnit);
  if (snapshot.research_identity) identity['research_identity'] = snapshot.research_identity;
  return JSON.stringify(identity);
}

export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  let hex = '';
  for (const byte of new Uint8Array(digest)) hex += byte.toString(16).padStart(2, '0');
  return hex;
}

export async function buildContextSnapshot(inputs: ContextInputs): Promise<ContextSnapshot> {
  const exchange = focusedExchange(inputs);
  const identity = researchIdentity(inputs.openDossier);
  const fields: Omit<ContextSnapshot, 'context_revision'> = {
    schema_version: 1,
    generated_at: inputs.now.toISOString(),
    client: CLIENT_PLATFORM,
    app_version: inputs.appVersion,
    current_surface: inputs.surface,
    focused_entity: focusedEntity(inputs),
    active_jobs: inputs.activeRunSubject !== null ? [inputs.activeRunSubject] : [],
    pending_inputs: pendingInputIds(inputs.subjectAnswers),
    ...(exchange !== '' ? { focused_exchange: exchange } : {}),
    ...(identity !== '' ? { research_identity: identity } : {}),
    portfolio_summary: {},
    operator_lens: {},
    conversation_summary: {},
    research_state: researchState(inputs),
    provider_capability: { llm: llmCapability(inputs.engineState), kite: kiteCapability(inputs.kiteStatus) },
    allowed_action_ids: [...ALLOWED_ACTION_IDS],
    warnings: [],
  };
  const revision = `sha256:${await sha256Hex(identityText(fields))}`;
  const { schema_version, ...rest } = fields;
  return { schema_version, context_revision: revision, ...rest };
}
