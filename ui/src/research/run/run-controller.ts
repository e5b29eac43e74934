// The run loop of one dossier workspace: it claims the page's single run
// slot, advances the dossier one turn at a time through the single-flight
// runner, waits out a busy core, polls the light cursor between turns, and
// stops silently whenever its generation moved on (Stop, reset, slot loss,
// unmount). No React here: the workspace subscribes to its state.
import { isBridgeError } from '../../core/bridge-error';
import type { Id } from '../../ops/research-ops';
import type { AdvanceResearchAnswer, ResearchCursorAnswer, ResearchSubjectAnswer } from '../../ops/schemas/research';
import type { ActiveRun } from '../../store/app-store';
import { SingleFlightRunner } from './single-flight';

export type RunPhase = 'idle' | 'running' | 'waiting' | 'auditing' | 'stopped' | 'stalled' | 'error';

export interface RunState {
  phase: RunPhase;
  activeStage: string | null;
  stalled: boolean;
  error: string | null;
}

export const RUN_TEXTS = {
  slotTaken: 'Another stock or IPO run is active. Stop it before starting this one.',
  noDossier: 'Load the dossier before starting research.',
  busy: 'The core is still busy with another turn. Press Start again once it finishes.',
  workerFailed: 'The isolated research worker failed.',
  needsInput: 'This stage needs operator-supplied evidence before it can continue.',
  noNextStep: 'The core returned no valid next step for this research run.',
  safetyLimit: 'The research run reached its safety limit before the final audit completed.',
} as const;

/** The `research.advance` client deadline (the host's chat_turn class) plus a second. */
export const ADVANCE_DEADLINE_MS = 1_560_000 + 1_000;

export interface RunSettings {
  maxTurns: number;
  maxBusyAttempts: number;
  busyPauseMs: number;
  cursorPollMs: number;
  deadlineMs: number;
}

export const DEFAULT_RUN_SETTINGS: Readonly<RunSettings> = {
  maxTurns: 12,
  maxBusyAttempts: 90,
  busyPauseMs: 20_000,
  cursorPollMs: 2_000,
  deadlineMs: ADVANCE_DEADLINE_MS,
};

/** The part of the store the controller uses. */
export interface RunSlotStore {
  getState(): {
    activeRun: ActiveRun | null;
    claimRun(kind: 'stock' | 'ipo', subject: string): number | undefined;
    noteRunTurn(id: number, turns: number): void;
    releaseRun(id: number): void;
    setRunWaiting(value: boolean): void;
  };
  subscribe(listener: () => void): () => void;
}

export interface RunDeps {
  store: RunSlotStore;
  subject: string;
  advance(subject: string, dossierId: Id, signal: AbortSignal): Promise<AdvanceResearchAnswer>;
  readCursor(subject: string): Promise<ResearchCursorAnswer>;
  /** A full read of the dossier with the cache bypassed (it also refreshes the cache). */
  readDossier(subject: string): Promise<ResearchSubjectAnswer>;
  /** The dossier id of the cached answer, when there is one. */
  cachedDossierId(): Id | undefined;
  /** Marks the cached dossier stale. */
  reloadDossier(): void;
  /** Marks the evidence requests stale. */
  reloadInputs(): void;
  /** The shell's failure note: the latest changed error text, or null. */
  publishFailure(text: string | null): void;
  settings?: Partial<RunSettings>;
}

const ACTIVE: ReadonlySet<RunPhase> = new Set(['running', 'waiting', 'auditing']);
export const isActivePhase = (phase: RunPhase): boolean => ACTIVE.has(phase);

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

function cursorKey(answer: ResearchCursorAnswer | null): string | null {
  const dossier = answer?.dossier;
  if (!dossier) return null;
  return JSON.stringify([dossier.id, dossier.revision, dossier.stage_cursor, dossier.status, dossier.updated_ts]);
}

export class ResearchRunController {
  private state: RunState = { phase: 'idle', activeStage: null, stalled: false, error: null };
  private readonly listeners = new Set<() => void>();
  private readonly runner = new SingleFlightRunner();
  private readonly settings: RunSettings;
  private generation = 0;
  private ticket: number | null = null;
  private pollTimer: ReturnType<typeof setInterval> | undefined;
  private polling = false;
  private lastCursor: string | null | undefined;
  private unsubscribe: () => void = () => undefined;
  private disposed = true;

  constructor(private readonly deps: RunDeps) {
    this.settings = { ...DEFAULT_RUN_SETTINGS, ...deps.settings };
  }

  /** Starts watching the run slot; answers the detach, which ends every loop (see dispose). */
  attach(): () => void {
    if (this.disposed) {
      this.disposed = false;
      this.unsubscribe = this.deps.store.subscribe(() => this.watchSlot());
    }
    return () => this.dispose();
  }

  get subject(): string {
    return this.deps.subject;
  }

  getState = (): RunState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  get active(): boolean {
    return isActivePhase(this.state.phase);
  }

  /** Starts (or resumes) the run; does nothing while one is active. */
  async start(): Promise<void> {
    if (this.disposed || this.active) return;
    const ticket = this.deps.store.getState().claimRun('stock', this.deps.subject);
    if (ticket === undefined) {
      this.update({ error: RUN_TEXTS.slotTaken });
      return;
    }
    this.ticket = ticket;
    const generation = ++this.generation;
    this.lastCursor = undefined;
    this.update({ stalled: false, error: null });
    this.setPhase('running');
    const alive = () => generation === this.generation && !this.state.stalled && !this.disposed;

    let dossierId = this.deps.cachedDossierId();
    if (dossierId === undefined) {
      try {
        dossierId = (await this.deps.readDossier(this.deps.subject)).dossier?.id;
      } catch (error) {
        if (!alive()) return;
        this.fail(errorText(error));
        return;
      }
      if (!alive()) return;
    }
    if (dossierId === undefined) {
      this.update({ error: RUN_TEXTS.noDossier });
      this.setPhase('error');
      return;
    }

    try {
      for (let turn = 1; turn <= this.settings.maxTurns; turn++) {
        this.deps.store.getState().noteRunTurn(ticket, turn);
        const answer = await this.advanceWithBusyRetry(dossierId, alive);
        if (answer === null || !alive()) return;
        if (answer.ok !== true) {
          this.update({ error: answer.detail ?? answer.error_code ?? RUN_TEXTS.workerFailed });
          this.setPhase('error');
          this.deps.reloadDossier();
          return;
        }
        const nextStage = answer.next_stage ?? (typeof answer.stage === 'string' ? answer.stage : undefined);
        if (nextStage !== undefined) this.update({ activeStage: nextStage });
        const action = (answer as Record<string, unknown>)['next_action'];
        if (action === 'audit') {
          this.setPhase('auditing');
          continue;
        }
        if (action === 'done') {
          this.setPhase('idle');
          this.deps.reloadDossier();
          return;
        }
        if (action === 'wait_for_input') {
          this.update({ error: RUN_TEXTS.needsInput });
          this.setPhase('error');
          this.deps.reloadDossier();
          this.deps.reloadInputs();
          return;
        }
        if (action !== 'stage') {
          this.update({ error: RUN_TEXTS.noNextStep });
          this.setPhase('error');
          this.deps.reloadDossier();
          return;
        }
        this.setPhase('running');
        this.deps.reloadDossier();
      }
      this.fail(RUN_TEXTS.safetyLimit);
    } catch (error) {
      if (!alive()) return;
      this.fail(errorText(error));
    }
  }

  /** Stop: the admitted request is cancelled at once; the next Start continues from the core's cursor. */
  cancel(): void {
    this.abandon();
    this.update({ stalled: false, error: null });
    this.setPhase('stopped');
    this.deps.reloadDossier();
  }

  /** Back to idle without a reload: restart, redo and refresh call it after they succeed. */
  reset(): void {
    this.abandon();
    this.update({ stalled: false, error: null });
    this.setPhase('idle');
  }

  /** The workspace went away: cancel, end every loop, give the slot back. */
  dispose(): void {
    if (this.disposed) return;
    this.abandon();
    this.disposed = true;
    this.stopPoll();
    this.releaseSlot(false);
    this.unsubscribe();
    if (isActivePhase(this.state.phase)) this.update({ phase: 'stopped' });
  }

  // One turn's request, retried while the core answers busy.
  private async advanceWithBusyRetry(dossierId: Id, alive: () => boolean): Promise<AdvanceResearchAnswer | null> {
    let attempts = 0;
    for (;;) {
      try {
        return await this.runner.run((signal) => this.deps.advance(this.deps.subject, dossierId, signal), this.settings.deadlineMs);
      } catch (error) {
        if (!alive()) return null;
        if (!isBridgeError(error) || !error.isBusy) throw error;
        attempts += 1;
        if (attempts >= this.settings.maxBusyAttempts) {
          this.update({ error: RUN_TEXTS.busy, stalled: true });
          this.setPhase('stalled');
          return null;
        }
        this.setPhase('waiting');
        await sleep(this.settings.busyPauseMs);
        if (!alive()) return null;
        this.setPhase('running');
      }
    }
  }

  private fail(text: string): void {
    this.update({ error: text });
    this.setPhase('error');
    this.deps.reloadDossier();
  }

  private abandon(): void {
    this.generation += 1;
    this.runner.cancel();
  }

  private releaseSlot(stillWaiting: boolean): void {
    if (this.ticket === null) return;
    const ticket = this.ticket;
    this.ticket = null;
    const store = this.deps.store.getState();
    store.setRunWaiting(stillWaiting);
    store.releaseRun(ticket);
  }

  private setPhase(phase: RunPhase): void {
    if (this.disposed) return;
    const previous = this.state.phase;
    this.update({ phase });
    if (this.ticket !== null) {
      if (!isActivePhase(phase)) this.releaseSlot(false);
      else if ((phase === 'waiting') !== (previous === 'waiting')) this.deps.store.getState().setRunWaiting(phase === 'waiting');
    }
    if (phase === 'running' || phase === 'waiting') this.startPoll();
    else this.stopPoll();
  }

  private update(patch: Partial<RunState>): void {
    const next = { ...this.state, ...patch };
    if (patch.error !== undefined && patch.error !== this.state.error) this.deps.publishFailure(patch.error);
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }

  // The slot was retired (core lost, sign-out): the run ends as stopped.
  private watchSlot(): void {
    if (this.ticket === null) return;
    if (this.deps.store.getState().activeRun?.id === this.ticket) return;
    this.ticket = null;
    this.abandon();
    this.deps.store.getState().setRunWaiting(false);
    this.setPhase('stopped');
  }

  private startPoll(): void {
    if (this.pollTimer !== undefined) return;
    this.pollTimer = setInterval(() => void this.pollCursor(), this.settings.cursorPollMs);
  }

  private stopPoll(): void {
    clearInterval(this.pollTimer);
    this.pollTimer = undefined;
  }

  // One poll at a time; the full read only when the cursor record changed.
  private async pollCursor(): Promise<void> {
    if (this.polling) return;
    const generation = this.generation;
    const alive = () => generation === this.generation && !this.disposed;
    this.polling = true;
    try {
      let answer: ResearchCursorAnswer | null = null;
      try {
        answer = await this.deps.readCursor(this.deps.subject);
      } catch {
        answer = null;
      }
      if (!alive()) return;
      const key = cursorKey(answer);
      if (key !== null && key === this.lastCursor) return;
      this.lastCursor = key;
      const full = await this.deps.readDossier(this.deps.subject);
      if (!alive() || !this.active) return;
      const stage = full.dossier?.stage_cursor ?? full.dossier?.stage;
      if (stage !== undefined) this.update({ activeStage: stage });
    } catch {
      // A failed full read waits for the next poll.
    } finally {
      this.polling = false;
    }
  }
}
