// The analysis loop of one offering: it claims the page's single run slot as
// an IPO run, opens the offering's dossier when there is none, then sends the
// fixed instruction through chat one turn at a time until the stage cursor
// stops moving. Like the stock run, every await is followed by the
// generation check, so Stop, reset, slot loss and unmount end it silently.
import { IPO_TRANSCRIPT_PREFIX } from '../../chat';
import { isBridgeError } from '../../core/bridge-error';
import { SingleFlightRunner } from '../run/single-flight';
import type { ActiveRun } from '../../store/app-store';
import type { IpoState } from './offering-state';

export type IpoRunPhase = 'idle' | 'running' | 'waiting' | 'opening' | 'stopped' | 'stalled' | 'error';

export interface IpoRunState {
  phase: IpoRunPhase;
  stalled: boolean;
  error: string | null;
  turns: number;
}

export const IPO_RUN_TEXTS = {
  slotTaken: 'Another stock or IPO run is active. Stop it before starting this one.',
  openRefused: 'The IPO could not be opened.',
  busy: 'The core is still busy with another turn. Press Run Analysis again shortly.',
  stalled: 'Stalled — the analysis stopped filing stages. Press Run Analysis to resume.',
} as const;

/** The instruction of every turn; it starts with the chat transcript's IPO prefix so the chat hides it. */
export function ipoInstruction(name: string, offeringId: string): string {
  return `${IPO_TRANSCRIPT_PREFIX}${name} (offering_id ${offeringId}) from its current stage. Open it first if it does not exist yet. Do not start over.`;
}

export interface IpoRunSettings {
  maxTurns: number;
  maxBusyAttempts: number;
  busyPauseMs: number;
  statePollMs: number;
  deadlineMs: number;
}

export const DEFAULT_IPO_RUN_SETTINGS: Readonly<IpoRunSettings> = {
  maxTurns: 12,
  maxBusyAttempts: 90,
  busyPauseMs: 20_000,
  statePollMs: 10_000,
  // The chat.send client deadline (the host's chat_turn class) plus a second.
  deadlineMs: 1_560_000 + 1_000,
};

export interface IpoRunSlotStore {
  getState(): {
    activeRun: ActiveRun | null;
    claimRun(kind: 'stock' | 'ipo', subject: string, label?: string): number | undefined;
    noteRunTurn(id: number, turns: number): void;
    releaseRun(id: number): void;
  };
  subscribe(listener: () => void): () => void;
}

export interface IpoRunDeps {
  store: IpoRunSlotStore;
  offeringId: string;
  /** The offering's name as now known, else null. */
  name(): string | null;
  /** A read of the offering state with the cache bypassed (it also refreshes the cache). */
  readState(): Promise<IpoState>;
  open(query: string): Promise<{ ok?: boolean | null | undefined; detail?: string | null | undefined }>;
  /** One `chat.send` turn in the session "default". */
  send(message: string, signal: AbortSignal): Promise<unknown>;
  /** Marks the cached state stale. */
  markStale(): void;
  settings?: Partial<IpoRunSettings>;
}

const ACTIVE: ReadonlySet<IpoRunPhase> = new Set(['running', 'waiting', 'opening']);
export const isActiveIpoPhase = (phase: IpoRunPhase): boolean => ACTIVE.has(phase);

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export class IpoRunController {
  private state: IpoRunState = { phase: 'idle', stalled: false, error: null, turns: 0 };
  private readonly listeners = new Set<() => void>();
  private readonly runner = new SingleFlightRunner();
  private readonly settings: IpoRunSettings;
  private generation = 0;
  private ticket: number | null = null;
  private pollTimer: ReturnType<typeof setInterval> | undefined;
  private polling = false;
  private unsubscribe: () => void = () => undefined;
  private disposed = true;

  constructor(private readonly deps: IpoRunDeps) {
    this.settings = { ...DEFAULT_IPO_RUN_SETTINGS, ...deps.settings };
  }

  attach(): () => void {
    if (this.disposed) {
      this.disposed = false;
      this.unsubscribe = this.deps.store.subscribe(() => this.watchSlot());
    }
    return () => this.dispose();
  }

  getState = (): IpoRunState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  get active(): boolean {
    return isActiveIpoPhase(this.state.phase);
  }

  async start(): Promise<void> {
    if (this.disposed || this.active) return;
    const { offeringId } = this.deps;
    const ticket = this.deps.store.getState().claimRun('ipo', offeringId, this.deps.name() ?? undefined);
    if (ticket === undefined) {
      this.update({ error: IPO_RUN_TEXTS.slotTaken });
      return;
    }
    this.ticket = ticket;
    const generation = ++this.generation;
    this.update({ stalled: false, error: null, turns: 0 });
    this.setPhase('running');
    const alive = () => generation === this.generation && !this.state.stalled && !this.disposed;

    try {
      let state = await this.readQuietly();
      if (!alive()) return;
      if (!state?.dossier) {
        this.setPhase('opening');
        const opened = await this.deps.open(this.deps.name() ?? offeringId);
        if (!alive()) return;
        if (opened.ok === false) {
          this.update({ error: opened.detail ?? IPO_RUN_TEXTS.openRefused });
          this.setPhase('error');
          return;
        }
        state = await this.deps.readState();
        if (!alive()) return;
        this.setPhase('running');
      }

      for (let turn = 1; turn <= this.settings.maxTurns; turn++) {
        this.deps.store.getState().noteRunTurn(ticket, turn);
        this.update({ turns: turn });
        const before = state?.dossier?.stageCursor ?? null;
        const message = ipoInstruction(this.deps.name() ?? offeringId, offeringId);
        const sent = await this.sendWithBusyRetry(message, alive);
        if (!sent || !alive()) return;
        state = await this.deps.readState();
        if (!alive()) return;
        const dossier = state.dossier;
        if (!dossier || (dossier.status ?? 'open') !== 'open' || dossier.stageCursor === before) break;
      }
      this.update({ stalled: false });
      this.setPhase('idle');
    } catch (error) {
      if (!alive()) return;
      this.update({ error: errorText(error) });
      this.setPhase('error');
      this.deps.markStale();
    }
  }

  /** Stop: the admitted turn is cancelled at once and the state re-read. */
  cancel(): void {
    this.abandon();
    this.update({ stalled: false, error: null });
    this.setPhase('stopped');
    this.deps.markStale();
  }

  reset(): void {
    this.abandon();
    this.update({ stalled: false, error: null });
    this.setPhase('idle');
  }

  dispose(): void {
    if (this.disposed) return;
    this.abandon();
    this.disposed = true;
    this.stopPoll();
    this.releaseSlot();
    this.unsubscribe();
    if (this.active) this.update({ phase: 'stopped' });
  }

  private async readQuietly(): Promise<IpoState | null> {
    try {
      return await this.deps.readState();
    } catch {
      return null;
    }
  }

  // One turn, retried while the core answers busy; false when the run ended meanwhile.
  private async sendWithBusyRetry(message: string, alive: () => boolean): Promise<boolean> {
    let attempts = 0;
    for (;;) {
      try {
        await this.runner.run((signal) => this.deps.send(message, signal), this.settings.deadlineMs);
        return true;
      } catch (error) {
        if (!alive()) return false;
        if (!isBridgeError(error) || !error.isBusy) throw error;
        attempts += 1;
        if (attempts >= this.settings.maxBusyAttempts) {
          this.update({ error: IPO_RUN_TEXTS.busy, stalled: true });
          this.setPhase('stalled');
          return false;
        }
        this.setPhase('waiting');
        await sleep(this.settings.busyPauseMs);
        if (!alive()) return false;
        this.setPhase('running');
      }
    }
  }

  private abandon(): void {
    this.generation += 1;
    this.runner.cancel();
  }

  private releaseSlot(): void {
    if (this.ticket === null) return;
    const ticket = this.ticket;
    this.ticket = null;
    this.deps.store.getState().releaseRun(ticket);
  }

  private setPhase(phase: IpoRunPhase): void {
    if (this.disposed) return;
    this.update({ phase });
    if (!isActiveIpoPhase(phase)) {
      this.releaseSlot();
      this.stopPoll();
    } else {
      this.startPoll();
    }
  }

  private update(patch: Partial<IpoRunState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  // The slot was retired (core lost, sign-out): the run ends as stopped.
  private watchSlot(): void {
    if (this.ticket === null) return;
    if (this.deps.store.getState().activeRun?.id === this.ticket) return;
    this.ticket = null;
    this.abandon();
    this.setPhase('stopped');
  }

  private startPoll(): void {
    if (this.pollTimer !== undefined) return;
    this.pollTimer = setInterval(() => void this.pollState(), this.settings.statePollMs);
  }

  private stopPoll(): void {
    clearInterval(this.pollTimer);
    this.pollTimer = undefined;
  }

  private async pollState(): Promise<void> {
    if (this.polling) return;
    this.polling = true;
    try {
      await this.readQuietly();
    } finally {
      this.polling = false;
    }
  }
}
