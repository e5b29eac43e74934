// The research-core client: every core request of the interface goes
// through send/call, which check the request against the route list, track
// it as in flight, cancel it on the host when the caller aborts, and turn
// every failure into a BridgeError.
import type { z } from 'zod';
import { commands, coreRequest } from '../bridge/commands';
import { nextRequestId } from '../bridge/request-id';
import { BridgeError, cancelledError, isBridgeErrorKind } from './bridge-error';
import { decodeAnswer } from './decode';
import { findRoute } from './routes';
import { OP_TELEMETRY, sendTelemetry } from './telemetry';

export type Query = Readonly<Record<string, string | number | boolean | null | undefined>>;

export interface CoreAnswer<T = unknown> {
  status: number;
  data: T;
}

let generation = 0;
// Each in-flight id maps to the token of the request that holds it, so a
// request that settles after cancel-all cannot drop a newer holder of its id.
const inFlight = new Map<number, symbol>();

function valueText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value instanceof Error) return value.message;
  try {
    const text = JSON.stringify(value);
    return text === undefined ? String(value) : text;
  } catch {
    return String(value);
  }
}

function toBridgeError(rejection: unknown): BridgeError {
  if (rejection instanceof BridgeError) return rejection;
  if (typeof rejection === 'object' && rejection !== null && 'kind' in rejection) {
    const { kind, detail, status } = rejection as { kind: unknown; detail?: unknown; status?: unknown };
    // A kind this build does not know is still a failed exchange: keep its text, call it transport.
    if (typeof kind === 'string' && typeof detail === 'string') {
      return new BridgeError(isBridgeErrorKind(kind) ? kind : 'transport', detail, typeof status === 'number' ? status : null);
    }
  }
  return new BridgeError('transport', valueText(rejection), null);
}

function checkQuery(op: string, query: Query | undefined): void {
  if (!query) return;
  const route = findRoute(op);
  if (!route) return;
  for (const key of Object.keys(query)) {
    if (!route.query.includes(key)) {
      throw new BridgeError('bad_query', `operation '${op}' does not accept query parameter '${key}'`, null);
    }
  }
}

/** Sends one core request and answers {status, data}. */
export async function send(
  op: string,
  query?: Query,
  body?: unknown,
  requestId?: number,
  signal?: AbortSignal,
): Promise<CoreAnswer> {
  checkQuery(op, query);
  const event = OP_TELEMETRY[op];
  if (event) sendTelemetry(event);

  const startedIn = generation;
  const id = requestId ?? nextRequestId();
  if (signal?.aborted) throw cancelledError();
  if (inFlight.has(id)) {
    throw new BridgeError('duplicate_request_id', 'This request is already in flight.', null);
  }
  const token = Symbol(op);
  inFlight.set(id, token);
  // A request already dropped by cancelAll has had its cancel sent; one is enough.
  const onAbort = () => {
    if (inFlight.get(id) !== token) return;
    commands.cancelCoreRequest(id).catch(() => undefined);
  };
  signal?.addEventListener('abort', onAbort, { once: true });
  const stale = () => generation !== startedIn || signal?.aborted === true;

  try {
    let answer: unknown;
    try {
      answer = await coreRequest({ operation: op, query: query ?? null, body: body ?? null, requestId: id });
    } catch (rejection) {
      if (stale()) throw cancelledError();
      throw toBridgeError(rejection);
    }
    if (stale()) throw cancelledError();
    if (!Array.isArray(answer) || answer.length !== 2 || typeof answer[0] !== 'number') {
      throw new BridgeError('decoding', `The host answered ${op} in a form this build cannot read.`, null);
    }
    return { status: answer[0], data: answer[1] as unknown };
  } finally {
    if (inFlight.get(id) === token) inFlight.delete(id);
    signal?.removeEventListener('abort', onAbort);
  }
}

/** send, then decode the answer with the operation's schema. */
export async function call<S extends z.ZodType>(
  op: string,
  schema: S,
  query?: Query,
  body?: unknown,
  requestId?: number,
  signal?: AbortSignal,
): Promise<CoreAnswer<z.output<S>>> {
  const answer = await send(op, query, body, requestId, signal);
  return { status: answer.status, data: decodeAnswer(op, schema, answer.data) };
}

/** Drops every in-flight request at once: their callers receive "cancelled". */
export function cancelAll(): void {
  generation += 1;
  const ids = [...inFlight.keys()];
  inFlight.clear();
  for (const id of ids) commands.cancelCoreRequest(id).catch(() => undefined);
}

export function currentGeneration(): number {
  return generation;
}

export function inFlightCount(): number {
  return inFlight.size;
}
