// A Node stand-in for the desktop host's half of the bridge: the per-window
// grants of the shared command contract, recorded calls, per-test handlers
// (which can hold an answer until the test releases it), default answers,
// events to every listening window, and core_request against handlers or
// the stand-in research core.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CoreError, exchange, mapReply, resolveRequest } from './core-request.mjs';

const contractFile = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'contracts', 'host-commands.json');
const contract = JSON.parse(fs.readFileSync(contractFile, 'utf8'));

// A denial wins over a grant, as in the host's permission check.
const grants = new Map();
const denials = new Map();
for (const command of contract.commands) grants.set(command.name, command.windows);
for (const command of contract.event_commands) {
  grants.set(command.key, command.allow);
  denials.set(command.key, command.deny);
}

export function defaultBootstrap() {
  return {
    core: { state: 'stopped', attempts: 0, launch_error: null, stderr_tail: '' },
    app: { version: '0.2.18', build: 1 },
    platform: {
      os: 'linux',
      arch: 'x86_64',
      vault: 'system keyring',
      hostname: 'test-host',
      data_root: '/tmp/corvane-test',
      tray_available: true,
      reveal_supported: true,
      credential_prompt: 'none',
    },
    account: null,
    auth: { session: 'none', signout_pending: false, notice: null },
    auth_config: { google: 'test-client.apps.googleusercontent.com', apple: false, api_base: 'https://accounts.invalid' },
    local_speech: true,
  };
}

const coreStatus = (state) => ({ state, attempts: 0, launch_error: null, stderr_tail: '' });

/** Messages of the host's own refusals, by command key. */
export const notAllowed = (key) => `Command ${key} not allowed by ACL`;

export class FakeHost {
  constructor() {
    this.calls = [];
    this.refusals = [];
    this.handlers = new Map();
    this.listeners = new Map(); // listener id → { window, event, deliver }
    this.nextListener = 1;
    this.core = null; // { connection } when the stand-in backs core_request
    this.operationHandlers = new Map(); // core operation id → handler, ahead of the stand-in
    this.inFlight = new Map();
    this.defaults = new Map([
      ['bootstrap', () => defaultBootstrap()],
      ['core_ensure_started', () => coreStatus('ready')],
      ['core_status', () => coreStatus('stopped')],
      ['core_restart', () => coreStatus('ready')],
      ['auth_state', () => ({ session: 'none', signout_pending: false, notice: null })],
      ['update_status', () => ({ revision: 0, phase: 'idle', retiring: false, userInitiated: false })],
      ['swift_import', () => ({})],
      ['tray_mirror_get', () => null],
    ]);
  }

  /** Answers a command for this test; throwing rejects the call with that value. */
  handle(command, handler) {
    this.handlers.set(command, handler);
    return this;
  }

  /** Holds every call of a command until the returned release() is called with an answer. */
  hold(command) {
    const waiting = [];
    let released = null;
    this.handle(command, () =>
      released ? released() : new Promise((resolve, reject) => waiting.push({ resolve, reject })),
    );
    return {
      release: (answer) => {
        released = () => answer;
        for (const entry of waiting.splice(0)) entry.resolve(answer);
      },
      fail: (error) => {
        for (const entry of waiting.splice(0)) entry.reject(error);
      },
    };
  }

  /**
   * Answers one core operation for this test; other operations still reach
   * the stand-in. The request takes the host's road: it joins the cancel
   * registry (a cancel_core_request rejects it with "cancelled", whatever the
   * handler still does), and the handler, given {operation, query, body,
   * requestId} and a function that asks the stand-in, answers [status, data],
   * throws a CoreError, or passes the request on.
   */
  handleOperation(operation, handler) {
    this.operationHandlers.set(operation, handler);
    return this;
  }

  /** Holds every request of one core operation until release([status, data]) or fail(CoreError). */
  holdOperation(operation) {
    const waiting = [];
    let released = null;
    this.handleOperation(operation, () => (released ? released() : new Promise((resolve, reject) => waiting.push({ resolve, reject }))));
    return {
      release: (answer) => {
        released = () => answer;
        for (const entry of waiting.splice(0)) entry.resolve(answer);
      },
      fail: (error) => {
        for (const entry of waiting.splice(0)) entry.reject(error);
      },
      get waiting() {
        return waiting.length;
      },
    };
  }

  /** Backs core_request with a running stand-in core. */
  useCore(connection) {
    this.core = { connection };
  }

  callsOf(command) {
    return this.calls.filter((call) => call.command === command);
  }

  emit(event, payload) {
    const json = JSON.stringify(payload ?? null);
    for (const [id, listener] of this.listeners) if (listener.event === event) listener.deliver(event, id, json);
  }

  /**
   * One call from a window. Answers { ok: true, json } or { ok: false, json }
   * with the error value as JSON text, like the shell's bridge object.
   */
  async invoke(windowLabel, command, argsJson, deliver) {
    let args;
    try {
      args = JSON.parse(argsJson);
    } catch {
      return { ok: false, json: JSON.stringify(`invalid args for command ${command}`) };
    }
    this.calls.push({ window: windowLabel, command, args });
    const allowed = !(denials.get(command) ?? []).includes(windowLabel) && (grants.get(command) ?? []).includes(windowLabel);
    if (!allowed) {
      this.refusals.push({ window: windowLabel, command });
      return { ok: false, json: JSON.stringify(notAllowed(command)) };
    }
    try {
      const answer = await this.answer(windowLabel, command, args, deliver);
      return { ok: true, json: JSON.stringify(answer ?? null) };
    } catch (error) {
      const value = error instanceof CoreError ? error.toJSON() : error instanceof Error ? error.message : error;
      return { ok: false, json: JSON.stringify(value) };
    }
  }

  async answer(windowLabel, command, args, deliver) {
    if (command === 'plugin:event|listen') {
      const id = this.nextListener++;
      this.listeners.set(id, { window: windowLabel, event: String(args.event), deliver });
      return id;
    }
    if (command === 'plugin:event|unlisten') {
      const listener = this.listeners.get(Number(args.eventId));
      if (listener?.window === windowLabel) this.listeners.delete(Number(args.eventId));
      return null;
    }
    if (command === 'core_request' && this.operationHandlers.has(args.operation)) return this.coreRequest(args);
    const handler = this.handlers.get(command);
    if (handler) return handler(args, windowLabel);
    if (command === 'core_request') return this.coreRequest(args);
    if (command === 'cancel_core_request') return this.cancelCoreRequest(args);
    const fallback = this.defaults.get(command);
    return fallback ? fallback(args) : null;
  }

  async coreRequest({ operation, query, body, requestId }) {
    const handler = this.operationHandlers.get(operation);
    if (!handler && !this.core) throw new CoreError('transport', 'The core is not running yet.');
    const key = requestId ?? `auto-${this.calls.length}`;
    if (this.inFlight.has(key)) throw new CoreError('duplicate_request_id', `Request id ${key} is already in flight.`);
    let cancel;
    const cancelled = new Promise((_, reject) => {
      cancel = () => reject(new CoreError('cancelled', 'Request cancelled.'));
    });
    this.inFlight.set(key, cancel);
    try {
      const fromCore = async () => {
        if (!this.core) throw new CoreError('transport', 'The core is not running yet.');
        const { route, target } = resolveRequest(operation, query);
        const reply = await exchange(this.core.connection, route, target, body);
        return mapReply(route, reply.status, reply.body);
      };
      const work = handler ? Promise.resolve().then(() => handler({ operation, query, body, requestId }, fromCore)) : fromCore();
      work.catch(() => undefined);
      return await Promise.race([work, cancelled]);
    } finally {
      this.inFlight.delete(key);
    }
  }

  cancelCoreRequest({ requestId }) {
    const cancel = this.inFlight.get(requestId);
    if (!cancel) return false;
    cancel();
    return true;
  }
}
