import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BridgeError } from '../../core/bridge-error';
import { IPO_TRANSCRIPT_PREFIX } from '../../shared/transcript-prefixes';
import { createAppStore, type AppStore } from '../../store/app-store';
import { IPO_RUN_TEXTS, IpoRunController, ipoInstruction, type IpoRunDeps, type IpoRunPhase } from './ipo-run-controller';
import { normaliseIpoState } from './offering-state';

const busy = () => new BridgeError('busy', 'Corvane is still processing the previous request. Retry shortly.', 503);
const stateAt = (cursor: string | null, status = 'open') =>
  normaliseIpoState(cursor === null ? { ok: true } : { ok: true, dossier: { status, stage_cursor: cursor } });

type Send = 'ok' | 'hold' | BridgeError;

/** A controller on a real store with scripted turns and state reads. */
function harness(sends: Send[], states: ReturnType<typeof stateAt>[], overrides: Partial<IpoRunDeps> = {}) {
  const store: AppStore = createAppStore({ storage: null, persist: false });
  const messages: string[] = [];
  const opened: string[] = [];
  const held: { resolve: () => void }[] = [];
  const phases: IpoRunPhase[] = [];
  const calls = { reads: 0, stale: 0 };
  let last = states[0] ?? stateAt(null);
  const deps: IpoRunDeps = {
    store,
    offeringId: '42',
    name: () => 'Acme Ltd',
    readState: () => {
      calls.reads += 1;
      last = states.shift() ?? last;
      return Promise.resolve(last);
    },
    open: (query) => {
      opened.push(query);
      return Promise.resolve({ ok: true });
    },
    send: (message) => {
      messages.push(message);
      const step = sends.shift() ?? 'ok';
      if (step === 'hold') return new Promise<void>((resolve) => held.push({ resolve }));
      return step instanceof BridgeError ? Promise.reject(step) : Promise.resolve({ ok: true });
    },
    markStale: () => {
      calls.stale += 1;
    },
    ...overrides,
  };
  const controller = new IpoRunController(deps);
  controller.attach();
  controller.subscribe(() => {
    const phase = controller.getState().phase;
    if (phases[phases.length - 1] !== phase) phases.push(phase);
  });
  return { store, controller, messages, opened, held, phases, calls };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('IPO run', () => {
  it('sends the fixed instruction, which the chat transcript hides', () => {
    const text = ipoInstruction('Acme Ltd', '42');
    expect(text).toBe(
      'Continue the IPO research dossier for Acme Ltd (offering_id 42) from its current stage. Open it first if it does not exist yet. Do not start over.',
    );
    expect(text.startsWith(IPO_TRANSCRIPT_PREFIX)).toBe(true);
  });

  it('ends idle after one turn when the cursor did not move, and labels the slot with the name', async () => {
    const h = harness([], [stateAt('business'), stateAt('business')]);
    const run = h.controller.start();
    expect(h.store.getState().activeRun).toMatchObject({ kind: 'ipo', subject: '42', label: 'Acme Ltd' });
    await run;
    expect(h.messages).toHaveLength(1);
    expect(h.controller.getState()).toMatchObject({ phase: 'idle', error: null });
    expect(h.store.getState().activeRun).toBeNull();
  });

  it('runs twelve moving turns and ends idle without a safety error', async () => {
    const states = [stateAt('s0'), ...Array.from({ length: 12 }, (_, i) => stateAt(`s${i + 1}`))];
    const h = harness([], states);
    await h.controller.start();
    expect(h.messages).toHaveLength(12);
    expect(h.controller.getState()).toMatchObject({ phase: 'idle', error: null, turns: 12 });
  });

  it('stops when the dossier is no longer open', async () => {
    const h = harness([], [stateAt('a'), stateAt('b', 'complete')]);
    await h.controller.start();
    expect(h.messages).toHaveLength(1);
    expect(h.controller.getState().phase).toBe('idle');
  });

  it('opens the offering first when it has no dossier, and reports a refusal', async () => {
    const h = harness([], [stateAt(null), stateAt('a'), stateAt('a')]);
    await h.controller.start();
    expect(h.opened).toEqual(['Acme Ltd']);
    expect(h.phases).toEqual(['idle', 'running', 'opening', 'running', 'idle']);

    const refused = harness([], [stateAt(null)], { open: () => Promise.resolve({ ok: false, detail: null }) });
    await refused.controller.start();
    expect(refused.controller.getState()).toMatchObject({ phase: 'error', error: IPO_RUN_TEXTS.openRefused });
    expect(refused.messages).toEqual([]);
    expect(refused.store.getState().activeRun).toBeNull();
  });

  it('waits out a busy core 20 s at a time and stalls after 90 busy answers', async () => {
    const once = harness([busy()], [stateAt('a'), stateAt('b'), stateAt('b')]);
    const run = once.controller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(once.controller.getState().phase).toBe('waiting');
    expect(once.messages).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(19_999);
    expect(once.messages).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await run;
    expect(once.messages.length).toBeGreaterThanOrEqual(2);

    const h = harness(Array.from({ length: 90 }, busy), [stateAt('a')]);
    const stalled = h.controller.start();
    await vi.advanceTimersByTimeAsync(89 * 20_000);
    await stalled;
    expect(h.messages).toHaveLength(90);
    expect(h.controller.getState()).toMatchObject({ phase: 'stalled', stalled: true, error: IPO_RUN_TEXTS.busy });
    expect(h.store.getState().activeRun).toBeNull();
  });

  it('ignores the late answer after Stop and frees the slot', async () => {
    const h = harness(['hold'], [stateAt('a'), stateAt('b')]);
    const run = h.controller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.held).toHaveLength(1);
    h.controller.cancel();
    expect(h.store.getState().activeRun).toBeNull();
    h.held[0]?.resolve();
    await run;
    expect(h.messages).toHaveLength(1);
    expect(h.controller.getState()).toMatchObject({ phase: 'stopped', error: null });
    expect(h.calls.stale).toBe(1);
  });

  it('refuses a second run while another holds the slot', async () => {
    const h = harness([], [stateAt('a')]);
    h.store.getState().claimRun('stock', 'TCS');
    await h.controller.start();
    expect(h.controller.getState()).toMatchObject({ phase: 'idle', error: IPO_RUN_TEXTS.slotTaken });
    expect(h.messages).toEqual([]);
  });

  it('turns a failed turn into an error, marks the state stale and releases the slot', async () => {
    const h = harness([new BridgeError('bad_status', 'model refused', 500)], [stateAt('a')]);
    await h.controller.start();
    expect(h.controller.getState()).toMatchObject({ phase: 'error', error: 'model refused' });
    expect(h.calls.stale).toBe(1);
    expect(h.store.getState().activeRun).toBeNull();
  });

  it('re-reads the state every 10 s while active and ends as stopped when the slot is retired', async () => {
    const h = harness(['hold'], [stateAt('a')]);
    void h.controller.start();
    await vi.advanceTimersByTimeAsync(0);
    const reads = h.calls.reads;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(h.calls.reads).toBe(reads + 3);
    h.store.getState().retireRun();
    expect(h.controller.getState().phase).toBe('stopped');
    await vi.advanceTimersByTimeAsync(30_000);
    expect(h.calls.reads).toBe(reads + 3);
  });
});
