// The broker wrapper: broker search and connections, holdings sync with its
// poll, CSV and statement previews, market data and commits, plus the host's
// broker sign-in commands. Answers are checked with BrokerAnswer directly, so
// a mismatch reads as the validator's own message, and `ok` false becomes the
// sentence the settings panes show.
import type { z } from 'zod';
import { brokerHostCommands } from '../bridge/commands';
import { cancelledError } from '../core/bridge-error';
import { currentGeneration, send, type Query } from '../core/client';
import { appStore } from '../store/app-store';
import { codeWords, OperationRefused, whenGiven } from './request';
import { BrokerAnswer } from './schemas/brokers';

const BROKER_ERRORS: Readonly<Record<string, string>> = {
  authentication_required: 'The session has expired. Reconnect with a current broker token.',
  account_mismatch: 'This token belongs to a different account. Use the original account.',
  incomplete_snapshot: 'The broker response was incomplete. Your previous holdings were kept.',
  empty_confirmation_required: 'Confirm that this account is empty before clearing previous holdings.',
  custody_overlap_confirmation_required:
    'Choose the CSV again to refresh its preview and review assets that also appear in another account.',
  permission_denied: 'The broker denied access. Check API eligibility, subscription and IP requirements.',
  holding_components_unqualified:
    'This account has unsettled or margin-funded holdings that this connector cannot yet normalize. Use a reviewed CSV import; previous holdings were kept.',
};

/** The sentence for a broker error code; a missing code is "broker_unavailable". */
export function brokerErrorText(code: string | undefined): string {
  const known = code ?? 'broker_unavailable';
  return BROKER_ERRORS[known] ?? `Could not complete this request (${codeWords(known)}). Previous holdings were kept.`;
}

export const SYNC_STILL_RUNNING = 'Sync is still running. Check this account again shortly.';
export const SYNC_POLL_INTERVAL_MS = 1_000;
export const SYNC_MAX_POLLS = 45;

/** The validator's first problem, with its dotted path in front when it has one. */
function validatorText(error: z.ZodError): string {
  const issue = error.issues[0];
  if (!issue) return 'invalid';
  const path = issue.path.map(String).join('.');
  return path ? `${path}: ${issue.message}` : issue.message;
}

/** Checks a broker answer: the validator's message on a mismatch, the table's sentence on `ok` false. */
export function readBrokerAnswer(data: unknown): BrokerAnswer {
  const result = BrokerAnswer.safeParse(data);
  if (!result.success) throw new Error(validatorText(result.error));
  if (!result.data.ok) throw new OperationRefused(brokerErrorText(result.data.error));
  return result.data;
}

async function brokerCall(op: string, query: Query | undefined, body: unknown, signal?: AbortSignal): Promise<BrokerAnswer> {
  const answer = await send(op, query, body, undefined, signal);
  return readBrokerAnswer(answer.data);
}

/** Waits the poll interval; an abort ends the wait at once with "cancelled". */
function pollPause(signal: AbortSignal | undefined): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(cancelledError());
      return;
    }
    const onAbort = () => {
      clearTimeout(timer);
      reject(cancelledError());
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, SYNC_POLL_INTERVAL_MS);
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}

export interface SyncRequest {
  connectionId: string;
  confirmEmpty: boolean;
  resource?: string | undefined;
}

/**
 * Starts a sync and polls it while it runs. The poll belongs to the session
 * and the request generation it started in: a sign-out, a cancel-all or the
 * caller's abort ends it with "cancelled", so no poll leaks into the next session.
 */
async function sync(request: SyncRequest, signal?: AbortSignal): Promise<BrokerAnswer> {
  const sessionGeneration = appStore.getState().sessionGeneration;
  const requestGeneration = currentGeneration();
  const stillOurs = () =>
    appStore.getState().sessionGeneration === sessionGeneration && currentGeneration() === requestGeneration;

  let latest = await brokerCall(
    'brokers.sync',
    undefined,
    { connection_id: request.connectionId, confirm_empty: request.confirmEmpty, resources: [request.resource ?? 'holdings'] },
    signal,
  );
  for (let polls = 0; polls < SYNC_MAX_POLLS && latest.status === 'running' && latest.sync_id; polls += 1) {
    await pollPause(signal);
    if (!stillOurs()) throw cancelledError();
    latest = await brokerCall(
      'brokers.syncStatus',
      { connection_id: request.connectionId, sync_id: latest.sync_id },
      undefined,
      signal,
    );
  }
  if (latest.status === 'running') throw new OperationRefused(SYNC_STILL_RUNNING);
  return latest;
}

export interface BrokerSearch {
  q: string;
  cursor?: number | undefined;
  includeRegistrations: boolean;
}

export interface CsvPreviewRequest {
  connectionId: string;
  csv: string;
  resource?: string | undefined;
  columns?: Readonly<Record<string, unknown>> | undefined;
}

export interface StatementPreviewRequest {
  connectionId: string;
  documentBase64: string;
  password: string;
  custodyAccount?: string | undefined;
}

export interface CommitRequest {
  connectionId: string;
  previewId: string;
  confirmEmpty: boolean;
  confirmOverlap: boolean;
}

export const brokers = {
  // `limit` and `include_registrations` travel as a number and a boolean; the host writes them as text.
  search: (request: BrokerSearch, signal?: AbortSignal) =>
    brokerCall(
      'brokers.search',
      whenGiven({
        q: request.q,
        cursor: request.cursor,
        limit: 20,
        include_registrations: request.includeRegistrations,
      }),
      undefined,
      signal,
    ),

  detail: (brokerId: string) => brokerCall('brokers.detail', { broker_id: brokerId }, undefined),

  connections: () => brokerCall('brokers.connections', undefined, undefined),

  create: (request: { brokerId: string; label: string; connectionKind: string }) =>
    brokerCall('brokers.create', undefined, {
      broker_id: request.brokerId,
      label: request.label,
      connection_kind: request.connectionKind,
    }),

  sync,

  preview: (request: CsvPreviewRequest) =>
    brokerCall(
      'brokers.importPreview',
      undefined,
      whenGiven({
        connection_id: request.connectionId,
        csv: request.csv,
        resource: request.resource ?? 'holdings',
        columns: request.columns,
      }),
    ),

  previewStatement: (request: StatementPreviewRequest) =>
    brokerCall('brokers.importPreview', undefined, {
      connection_id: request.connectionId,
      document_base64: request.documentBase64,
      password: request.password,
      custody_account: request.custodyAccount ?? '',
    }),

  marketData: (connectionId: string) =>
    brokerCall('brokers.marketData', undefined, { connection_id: connectionId, verify_history: true }),

  commit: (request: CommitRequest) =>
    brokerCall('brokers.importCommit', undefined, {
      connection_id: request.connectionId,
      preview_id: request.previewId,
      confirm_empty: request.confirmEmpty,
      confirm_overlap: request.confirmOverlap,
    }),

  authenticate: brokerHostCommands.authenticate,
  cancelAuthentication: brokerHostCommands.cancelAuthentication,
  disconnect: brokerHostCommands.disconnect,
};
