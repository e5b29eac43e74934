import { beforeEach, describe, expect, it } from 'vitest';
import { z } from 'zod';
import { BridgeError } from './bridge-error';
import { call, cancelAll, inFlightCount, send } from './client';
import { FakeHostBridge } from '../../tests/support/fake-host';

let host: FakeHostBridge;
beforeEach(() => {
  cancelAll();
  host = new FakeHostBridge().install();
  host.handle('core_request', () => [200, { ok: true }]);
});

/** A promise the test settles by hand, to hold a host answer. */
function held<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

async function failure(run: Promise<unknown>): Promise<BridgeError> {
  try {
    await run;
  } catch (error) {
    if (error instanceof BridgeError) return error;
    throw error;
  }
  throw new Error('expected a failure');
}

describe('send', () => {
  it('refuses a query key the route does not accept before telemetry and before the host', async () => {
    const error = await failure(send('chat.history', { foo: '1' }));
    expect([error.kind, error.message]).toEqual(['bad_query', "operation 'chat.history' does not accept query parameter 'foo'"]);
    expect(host.calls).toEqual([]);
  });

  it('sends telemetry first for a mapped op, then the request', async () => {
    await send('chat.send', undefined, { text: 'hi' });
    expect(host.calls.map((c) => c.command)).toEqual(['diagnostics_event', 'core_request']);
    expect(host.calls[0]?.args).toEqual({ event: 'chat.send' });
  });

  it.each([
    { name: 'absent query is sent as null', query: undefined, sent: null },
    { name: 'empty query passes as an object', query: {}, sent: {} },
  ])('$name', async ({ query, sent }) => {
    await send('chat.history', query);
    expect(host.callsOf('core_request')[0]?.args['query']).toEqual(sent);
  });

  it('sends an unknown op unchecked and hands back the host’s kind', async () => {
    host.handle('core_request', () => {
      throw { kind: 'unknown_operation', detail: "operation 'x.y' is not in the CoreOperation allowlist", status: null };
    });
    const error = await failure(send('x.y', { any: '1' }));
    expect([error.kind, error.status]).toEqual(['unknown_operation', null]);
  });

  it.each([
    { name: 'a CoreError keeps kind, detail and status', rejection: { kind: 'busy', detail: 'wait', status: 503 }, kind: 'busy', detail: 'wait', status: 503 },
    { name: 'a non-text detail becomes transport', rejection: { kind: 'busy', detail: 5 }, kind: 'transport', detail: '{"kind":"busy","detail":5}', status: null },
    { name: 'a kind this build does not know becomes transport, text and status kept', rejection: { kind: 'exploded', detail: 'boom', status: 502 }, kind: 'transport', detail: 'boom', status: 502 },
    { name: 'a plain text becomes transport', rejection: 'Command core_request not allowed by ACL', kind: 'transport', detail: 'Command core_request not allowed by ACL', status: null },
  ])('$name', async ({ rejection, kind, detail, status }) => {
    host.handle('core_request', () => {
      throw rejection;
    });
    const error = await failure(send('health.get'));
    expect([error.kind, error.detail, error.status, error.isBusy]).toEqual([kind, detail, status, kind === 'busy']);
  });

  it('refuses a second request with the same id while the first is in flight', async () => {
    const answer = held<unknown>();
    host.handle('core_request', () => answer.promise);
    const first = send('health.get', undefined, undefined, 42);
    const second = await failure(send('health.get', undefined, undefined, 42));
    expect([second.kind, second.message]).toEqual(['duplicate_request_id', 'This request is already in flight.']);
    answer.resolve([200, { ok: true }]);
    await expect(first).resolves.toEqual({ status: 200, data: { ok: true } });
    expect(inFlightCount()).toBe(0);
  });

  it('sends nothing when the signal is already aborted', async () => {
    const controller = new AbortController();
    controller.abort();
    const error = await failure(send('health.get', undefined, undefined, undefined, controller.signal));
    expect([error.kind, error.message]).toEqual(['cancelled', 'Request cancelled.']);
    expect(host.calls).toEqual([]);
  });

  it('cancels on the host when aborted, and answers cancelled whatever the host says', async () => {
    const answer = held<unknown>();
    host.handle('core_request', () => answer.promise);
    const controller = new AbortController();
    const pending = send('health.get', undefined, undefined, 7, controller.signal);
    await Promise.resolve();
    controller.abort();
    await Promise.resolve();
    expect(host.callsOf('cancel_core_request').map((c) => c.args)).toEqual([{ requestId: 7 }]);
    answer.resolve([200, { late: true }]);
    expect((await failure(pending)).kind).toBe('cancelled');
  });

  it('answers cancelled when the abort lands after the answer but before the caller resumes', async () => {
    const controller = new AbortController();
    host.handle('core_request', () => {
      queueMicrotask(() => controller.abort());
      return [200, {}];
    });
    expect((await failure(send('health.get', undefined, undefined, undefined, controller.signal))).kind).toBe('cancelled');
  });
});

describe('cancel-all', () => {
  it('cancels each in-flight request once and both callers get cancelled', async () => {
    const answers = [held<unknown>(), held<unknown>()];
    let n = 0;
    host.handle('core_request', () => answers[n++]?.promise);
    const a = send('health.get', undefined, undefined, 1);
    const b = send('state.get', undefined, undefined, 2);
    await new Promise((r) => setTimeout(r, 0));
    cancelAll();
    await new Promise((r) => setTimeout(r, 0));
    expect(host.callsOf('cancel_core_request').map((c) => c.args['requestId']).sort()).toEqual([1, 2]);
    answers[0]?.resolve([200, {}]);
    answers[1]?.reject(JSON.stringify({ kind: 'cancelled', detail: 'Request cancelled.', status: null }));
    expect((await failure(a)).kind).toBe('cancelled');
    expect((await failure(b)).kind).toBe('cancelled');
    expect(inFlightCount()).toBe(0);
  });

  it('sends one cancel when a cancel-all is followed by the caller aborting (a sign-out clears the query cache)', async () => {
    const answer = held<unknown>();
    host.handle('core_request', () => answer.promise);
    const controller = new AbortController();
    const pending = send('plugins.list', undefined, undefined, 9, controller.signal);
    await new Promise((r) => setTimeout(r, 0));
    cancelAll();
    controller.abort();
    await new Promise((r) => setTimeout(r, 0));
    expect(host.callsOf('cancel_core_request').map((c) => c.args)).toEqual([{ requestId: 9 }]);
    answer.resolve([200, {}]);
    expect((await failure(pending)).kind).toBe('cancelled');
  });

  it('lets requests started afterwards run normally', async () => {
    cancelAll();
    await expect(send('health.get')).resolves.toEqual({ status: 200, data: { ok: true } });
  });
});

describe('call', () => {
  it('decodes with the schema and names the op and path on failure', async () => {
    host.handle('core_request', () => [200, { connected: true }]);
    const schema = z.object({ connected: z.boolean(), uptime_s: z.number() });
    await expect(call('state.get', schema)).rejects.toThrow(/^Core sent unreadable state\.get at uptime_s: /);
    host.handle('core_request', () => [200, { connected: true, uptime_s: 5, extra: 1 }]);
    await expect(call('state.get', schema)).resolves.toEqual({ status: 200, data: { connected: true, uptime_s: 5 } });
  });

  it('hands a 400 answer of an accepting route on as data', async () => {
    host.handle('core_request', () => [400, { ok: false, error_code: 'bad_sheet' }]);
    await expect(send('research.macroSheet', undefined, {})).resolves.toEqual({ status: 400, data: { ok: false, error_code: 'bad_sheet' } });
  });
});
