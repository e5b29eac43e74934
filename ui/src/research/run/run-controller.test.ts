import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BridgeError } from '../../core/bridge-error';
import type { AdvanceResearchAnswer, ResearchCursorAnswer, ResearchSubjectAnswer } from '../../ops/schemas/research';
import { createAppStore, type AppStore } from '../../store/app-store';
import { ResearchRunController, RUN_TEXTS, type RunDeps, type RunPhase } from './run-controller';
import { ALREADY_ADMITTED, RESEARCH_DEADLINE, SingleFlightRunner } from './single-flight';

type Step = AdvanceResearchAnswer | BridgeError | 'hold';

const busy = () => new BridgeError('busy', 'Corvane is still processing the previous request. Retry shortly.', 503);
const turn = (next_action: string, extra: Record<string, unknown> = {}) =>
  ({ ok: true, next_action, ...extra }) as unknown as AdvanceResearchAnswer;

const DOSSIER = { ok: true, dossier: { id: 12, stage_cursor: 'moat' }, stages: [] } as unknown as ResearchSubjectAnswer;

/** A controller on a real store with a scripted advance, and what it asked for. */
function harness(script: Step[], overrides: Partial<RunDeps> = {}) {
  const store: AppStore = createAppStore({ storage: null, persist: false });
  const signals: AbortSignal[] = [];
  const held: { reject: (error: unknown) => void }[] = [];
  const phases: RunPhase[] = [];
  const failures: (string | null)[] = [];
  const calls = { advance: 0, cursor: 0, full: 0, reloads: 0, inputs: 0 };
  let cursor: ResearchCursorAnswer = { ok: true, dossier: { id: 12, revision: 1, stage_cursor: 'moat', status: 'open', updated_ts: 1 } };
  const deps: RunDeps = {
    store,
    subject: 'TCS',
    advance: (_subject, _id, signal) => {
      calls.advance += 1;
      signals.push(signal);
      const step = script.shift() ?? turn('stage');
      if (step === 'hold') {
        return new Promise((_, reject) => {
          held.push({ reject });
        });
      }
      return step instanceof BridgeError ? Promise.reject(step) : Promise.resolve(step);
    },
    readCursor: () => {
      calls.cursor += 1;
      return Promise.resolve(cursor);
    },
    readDossier: () => {
      calls.full += 1;
      return Promise.resolve(DOSSIER);
    },
    cachedDossierId: () => 12,
    reloadDossier: () => {
      calls.reloads += 1;
    },
    reloadInputs: () => {
      calls.inputs += 1;
    },
    publishFailure: (text) => failures.push(text),
    ...overrides,
  };
  const controller = new ResearchRunController(deps);
  controller.attach();
  controller.subscribe(() => {
    const phase = controller.getState().phase;
    if (phases[phases.length - 1] !== phase) phases.push(phase);
  });
  return {
    store,
    controller,
    calls,
    signals,
    held,
    phases,
    failures,
    setCursor: (next: ResearchCursorAnswer) => {
      cursor = next;
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the research run loop', () => {
  it('refuses to start while another subject holds the slot, and sends nothing', async () => {
    const h = harness([]);
    h.store.getState().claimRun('stock', 'INFY');
    await h.controller.start();
    expect(h.calls.advance).toBe(0);
    expect(h.controller.getState()).toMatchObject({ phase: 'idle', error: RUN_TEXTS.slotTaken });
    expect(h.store.getState().activeRun?.subject).toBe('INFY');
  });

  it('waits out 89 busy answers 20 s apart and carries on; the 90th stalls it', async () => {
    const patient = harness([...Array.from({ length: 89 }, busy), turn('done')]);
    const run = patient.controller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(patient.controller.getState().phase).toBe('waiting');
    expect(patient.store.getState().runWaiting).toBe(true);
    await vi.advanceTimersByTimeAsync(19_999);
    expect(patient.calls.advance).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(patient.calls.advance).toBe(2);
    await vi.advanceTimersByTimeAsync(88 * 20_000);
    await run;
    expect(patient.calls.advance).toBe(90);
    expect(patient.controller.getState()).toMatchObject({ phase: 'idle', error: null });
    expect(patient.store.getState()).toMatchObject({ activeRun: null, runWaiting: false });

    const stalled = harness(Array.from({ length: 90 }, busy));
    const stalling = stalled.controller.start();
    await vi.advanceTimersByTimeAsync(89 * 20_000);
    await stalling;
    expect(stalled.calls.advance).toBe(90);
    expect(stalled.controller.getState()).toMatchObject({ phase: 'stalled', stalled: true, error: RUN_TEXTS.busy });
    expect(stalled.store.getState()).toMatchObject({ activeRun: null, runWaiting: false });
    expect(stalled.failures).toEqual([RUN_TEXTS.busy]);
  });

  it('moves to auditing on "audit", sends the next turn at once and stops polling the cursor', async () => {
    const h = harness([turn('audit'), 'hold']);
    void h.controller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.calls.advance).toBe(2);
    expect(h.controller.getState().phase).toBe('auditing');
    await vi.advanceTimersByTimeAsync(6_000);
    expect(h.calls.cursor).toBe(0);
  });

  it('ends twelve "stage" turns with the safety limit and frees the slot', async () => {
    const h = harness(Array.from({ length: 13 }, () => turn('stage', { next_stage: 'financials' })));
    await h.controller.start();
    expect(h.calls.advance).toBe(12);
    expect(h.controller.getState()).toMatchObject({ phase: 'error', error: RUN_TEXTS.safetyLimit, activeStage: 'financials' });
    expect(h.store.getState().activeRun).toBeNull();
  });

  it.each([
    ['an unknown next step', turn('dance'), RUN_TEXTS.noNextStep, 0],
    ['ok false without detail', { ok: false } as AdvanceResearchAnswer, RUN_TEXTS.workerFailed, 0],
    ['ok false with an error code', { ok: false, error_code: 'llm_down' } as AdvanceResearchAnswer, 'llm_down', 0],
    ['a stage that waits for evidence', turn('wait_for_input'), RUN_TEXTS.needsInput, 1],
  ])('words %s', async (_name, answer, text, inputReloads) => {
    const h = harness([answer]);
    await h.controller.start();
    expect(h.controller.getState()).toMatchObject({ phase: 'error', error: text });
    expect(h.calls.inputs).toBe(inputReloads);
    expect(h.calls.reloads).toBe(1);
    expect(h.failures).toEqual([text]);
  });

  it('stops at once on Stop: the request is aborted and its late failure adds nothing', async () => {
    const h = harness(['hold']);
    const run = h.controller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.store.getState().activeRun?.turns).toBe(1);
    h.controller.cancel();
    expect(h.signals[0]?.aborted).toBe(true);
    h.held[0]?.reject(new BridgeError('cancelled', 'Request cancelled.'));
    await run;
    expect(h.controller.getState()).toMatchObject({ phase: 'stopped', error: null });
    expect(h.store.getState().activeRun).toBeNull();
    expect(h.failures).toEqual([]);
  });

  it('stops when sign-out retires the slot', async () => {
    const h = harness(['hold']);
    const run = h.controller.start();
    await vi.advanceTimersByTimeAsync(0);
    h.store.getState().signOut();
    await run;
    expect(h.signals[0]?.aborted).toBe(true);
    expect(h.controller.getState().phase).toBe('stopped');
    expect(h.store.getState().activeRun).toBeNull();
  });

  it('gives the deadline text when a turn outlives its deadline', async () => {
    const h = harness(['hold']);
    const run = h.controller.start();
    await vi.advanceTimersByTimeAsync(1_561_000);
    await run;
    expect(h.signals[0]?.aborted).toBe(true);
    expect(h.controller.getState()).toMatchObject({ phase: 'error', error: RESEARCH_DEADLINE });
  });

  it('reads the whole dossier only when the cursor record changed', async () => {
    const h = harness(['hold']);
    void h.controller.start();
    await vi.advanceTimersByTimeAsync(2_000);
    expect([h.calls.cursor, h.calls.full]).toEqual([1, 1]);
    await vi.advanceTimersByTimeAsync(4_000);
    expect([h.calls.cursor, h.calls.full]).toEqual([3, 1]);
    h.setCursor({ ok: true, dossier: { id: 12, revision: 1, stage_cursor: 'financials', status: 'open', updated_ts: 2 } });
    await vi.advanceTimersByTimeAsync(2_000);
    expect([h.calls.cursor, h.calls.full]).toEqual([4, 2]);
    expect(h.controller.getState().activeStage).toBe('moat');
  });

  it('stops its loop and gives the slot back when detached, and runs again once attached', async () => {
    const h = harness(['hold', turn('done')]);
    void h.controller.start();
    await vi.advanceTimersByTimeAsync(0);
    h.controller.dispose();
    expect(h.signals[0]?.aborted).toBe(true);
    expect(h.store.getState().activeRun).toBeNull();
    expect(h.controller.getState().phase).toBe('stopped');
    await h.controller.start();
    expect(h.calls.advance).toBe(1);
    h.controller.attach();
    await h.controller.start();
    expect(h.calls.advance).toBe(2);
    expect(h.controller.getState().phase).toBe('idle');
  });

  it('reads the dossier id when none is cached, and says so when there is none', async () => {
    const h = harness([], {
      cachedDossierId: () => undefined,
      readDossier: () => Promise.resolve({ ok: true, stages: [] } as unknown as ResearchSubjectAnswer),
    });
    await h.controller.start();
    expect(h.calls.advance).toBe(0);
    expect(h.controller.getState()).toMatchObject({ phase: 'error', error: RUN_TEXTS.noDossier });
    expect(h.store.getState().activeRun).toBeNull();
  });
});

describe('the single-flight runner', () => {
  it('admits one request at a time and frees the slot when it settles', async () => {
    const runner = new SingleFlightRunner();
    let finish: (value: string) => void = () => undefined;
    const first = runner.run(() => new Promise<string>((resolve) => (finish = resolve)), 1_000);
    await expect(runner.run(() => Promise.resolve('second'), 1_000)).rejects.toThrow(ALREADY_ADMITTED);
    await vi.advanceTimersByTimeAsync(0);
    finish('first');
    await expect(first).resolves.toBe('first');
    await expect(runner.run(() => Promise.resolve('third'), 1_000)).resolves.toBe('third');
  });

  it('fails "cancelled" at once on cancel, and "timeout" at the deadline', async () => {
    const runner = new SingleFlightRunner();
    const cancelled = runner.run(() => new Promise<never>(() => undefined), 1_000);
    await vi.advanceTimersByTimeAsync(0);
    runner.cancel();
    expect(runner.busy).toBe(false);
    await expect(cancelled).rejects.toMatchObject({ kind: 'cancelled', detail: 'Research request cancelled.' });

    let seen: AbortSignal | undefined;
    const late = runner.run((signal) => {
      seen = signal;
      return new Promise<never>(() => undefined);
    }, 1_000);
    const outcome = expect(late).rejects.toMatchObject({ kind: 'timeout', detail: RESEARCH_DEADLINE });
    await vi.advanceTimersByTimeAsync(1_000);
    await outcome;
    expect(seen?.aborted).toBe(true);
    expect(runner.busy).toBe(false);
  });
});
