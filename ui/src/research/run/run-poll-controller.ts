// What every run loop on the page shares: it claims the page's single run
// slot, sends one admitted request at a time through the single-flight
// runner, waits out a busy core, polls between turns, and stops silently
// whenever its generation moved on (Stop, reset, slot loss, unmount). The
// stock run and the IPO run configure it with their turn loop, their poll and
// their texts. No React here: a workspace subscribes to its state.
import { isBridgeError } from '../../core/bridge-error';
import type { ActiveRun } from '../../store/app-store';
import { SingleFlightRunner } from './single-flight';

/** The phases every run has; a run adds its own active ones. */
export type CommonRunPhase = 'idle' | 'running' | 'waiting' | 'stopped' | 'stalled' | 'error';

export interface RunPollState<Phase extends string> {
  phase: Phase;
  stalled: boolean;
  error: string | null;
}

/** The part of the store a run uses. */
export interface RunSlot {
  getState(): {
    activeRun: ActiveRun | null;
    noteRunTurn(id: number, turns: number): void;
    releaseRun(id: number): void;
    setRunWaiting?(value: boolean): void;
  };
  subscribe(listener: () => void): () => void;
}

export interface RunPollConfig {
  store: RunSlot;
  /** Phases in which the run holds the slot. */
  activePhases: ReadonlySet<string>;
  /** Phases in which the poll runs. */
  pollPhases: ReadonlySet<string>;
  /** Whether the store's waiting mark follows the 'waiting' phase. */
  marksWaiting: boolean;
  maxBusyAttempts: number;
  busyPauseMs: number;
  pollMs: number;
  deadlineMs: number;
  texts: { slotTaken: string; busy: string };
  /** Told every changed error text (the shell's failure note). */
  publishFailure?(text: string | null): void;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

export abstract class RunPollController<Phase extends string, State extends RunPollState<Phase>> {
  protected state: State;
  private readonly listeners = new Set<() => void>();
  private readonly runner = new SingleFlightRunner();
  private generation = 0;
  private ticket: number | null = null;
  private pollTimer: ReturnType<typeof setInterval> | undefined;
  private polling = false;
  private unsubscribe: () => void = () => undefined;
  private disposed = true;

  protected constructor(
    private readonly config: RunPollConfig,
    initial: State,
  ) {
    this.state = initial;
  }

  /** Claims the slot: its ticket, or undefined while another run holds it. */
  protected abstract claim(): number | undefined;
  /** The turns of one run, after the slot was claimed and the phase set to running. */
  protected abstract drive(ticket: number, alive: () => boolean): Promise<void>;
  /** One poll between turns; `alive` turns false once the run moved on. */
  protected abstract pollOnce(alive: () => boolean): Promise<void>;
  /** Marks what the run shows stale, after it failed or stopped. */
  protected abstract reload(): void;
  /** Fields a new run starts from, beside a cleared error. */
  protected beginRun(): Partial<State> {
    return {};
  }

  /** Starts watching the run slot; answers the detach, which ends every loop (see dispose). */
  attach(): () => void {
    if (this.disposed) {
      this.disposed = false;
      this.unsubscribe = this.config.store.subscribe(() => this.watchSlot());
    }
    return () => this.dispose();
  }

  getState = (): State => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  get active(): boolean {
    return this.config.activePhases.has(this.state.phase);
  }

  /** Starts (or resumes) the run; does nothing while one is active. */
  async start(): Promise<void> {
    if (this.disposed || this.active) return;
    const ticket = this.claim();
    if (ticket === undefined) {
      this.update({ error: this.config.texts.slotTaken } as Partial<State>);
      return;
    }
    this.ticket = ticket;
    const generation = ++this.generation;
    this.update({ ...this.beginRun(), stalled: false, error: null });
    this.setPhase('running');
    const alive = () => generation === this.generation && !this.state.stalled && !this.disposed;
    await this.drive(ticket, alive);
  }

  /** Stop: the admitted request is cancelled at once; the next Start continues from the core's cursor. */
  cancel(): void {
    this.abandon();
    this.update({ stalled: false, error: null } as Partial<State>);
    this.setPhase('stopped');
    this.reload();
  }

  /** Back to idle without a reload: restart, redo and refresh call it after they succeed. */
  reset(): void {
    this.abandon();
    this.update({ stalled: false, error: null } as Partial<State>);
    this.setPhase('idle');
  }

  /** The workspace went away: cancel, end every loop, give the slot back. */
  dispose(): void {
    if (this.disposed) return;
    this.abandon();
    this.disposed = true;
    this.stopPoll();
    this.releaseSlot();
    this.unsubscribe();
    if (this.active) this.update({ phase: 'stopped' } as Partial<State>);
  }

  /** One admitted request, retried while the core answers busy; null when the run ended or stalled meanwhile. */
  protected async withBusyRetry<T>(task: (signal: AbortSignal) => Promise<T>, alive: () => boolean): Promise<T | null> {
    let attempts = 0;
    for (;;) {
      try {
        return await this.runner.run(task, this.config.deadlineMs);
      } catch (error) {
        if (!alive()) return null;
        if (!isBridgeError(error) || !error.isBusy) throw error;
        attempts += 1;
        if (attempts >= this.config.maxBusyAttempts) {
          this.update({ error: this.config.texts.busy, stalled: true } as Partial<State>);
          this.setPhase('stalled');
          return null;
        }
        this.setPhase('waiting');
        await sleep(this.config.busyPauseMs);
        if (!alive()) return null;
        this.setPhase('running');
      }
    }
  }

  protected fail(text: string): void {
    this.update({ error: text } as Partial<State>);
    this.setPhase('error');
    this.reload();
  }

  protected setPhase(phase: Phase | CommonRunPhase): void {
    if (this.disposed) return;
    const previous = this.state.phase;
    this.update({ phase } as Partial<State>);
    if (this.ticket !== null) {
      if (!this.config.activePhases.has(phase)) this.releaseSlot();
      else if (this.config.marksWaiting && (phase === 'waiting') !== (previous === 'waiting')) {
        this.config.store.getState().setRunWaiting?.(phase === 'waiting');
      }
    }
    if (this.config.pollPhases.has(phase)) this.startPoll();
    else this.stopPoll();
  }

  protected update(patch: Partial<State>): void {
    if (patch.error !== undefined && patch.error !== this.state.error) this.config.publishFailure?.(patch.error);
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  private abandon(): void {
    this.generation += 1;
    this.runner.cancel();
  }

  private releaseSlot(): void {
    if (this.ticket === null) return;
    const ticket = this.ticket;
    this.ticket = null;
    const store = this.config.store.getState();
    if (this.config.marksWaiting) store.setRunWaiting?.(false);
    store.releaseRun(ticket);
  }

  // The slot was retired (core lost, sign-out): the run ends as stopped.
  private watchSlot(): void {
    if (this.ticket === null) return;
    if (this.config.store.getState().activeRun?.id === this.ticket) return;
    this.ticket = null;
    this.abandon();
    if (this.config.marksWaiting) this.config.store.getState().setRunWaiting?.(false);
    this.setPhase('stopped');
  }

  private startPoll(): void {
    if (this.pollTimer !== undefined) return;
    this.pollTimer = setInterval(() => void this.poll(), this.config.pollMs);
  }

  private stopPoll(): void {
    clearInterval(this.pollTimer);
    this.pollTimer = undefined;
  }

  // One poll at a time; a failed one waits for the next.
  private async poll(): Promise<void> {
    if (this.polling) return;
    const generation = this.generation;
    const alive = () => generation === this.generation && !this.disposed;
    this.polling = true;
    try {
      await this.pollOnce(alive);
    } catch {
      // The next poll tries again.
    } finally {
      this.polling = false;
    }
  }
}
