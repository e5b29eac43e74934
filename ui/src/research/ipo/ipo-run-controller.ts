// The analysis loop of one offering: the shared run-poll loop (see
// ../run/run-poll-controller.ts) configured to claim the slot as an IPO run,
// open the offering's dossier when there is none, then send the fixed
// instruction through chat one turn at a time until the stage cursor stops
// moving, re-reading the offering state between turns.
import { errorText, RunPollController } from '../run/run-poll-controller';
import { IPO_TRANSCRIPT_PREFIX } from '../../shared/transcript-prefixes';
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

export class IpoRunController extends RunPollController<IpoRunPhase, IpoRunState> {
  private readonly settings: IpoRunSettings;

  constructor(private readonly deps: IpoRunDeps) {
    const settings = { ...DEFAULT_IPO_RUN_SETTINGS, ...deps.settings };
    super(
      {
        store: deps.store,
        activePhases: ACTIVE,
        pollPhases: ACTIVE,
        marksWaiting: false,
        maxBusyAttempts: settings.maxBusyAttempts,
        busyPauseMs: settings.busyPauseMs,
        pollMs: settings.statePollMs,
        deadlineMs: settings.deadlineMs,
        texts: { slotTaken: IPO_RUN_TEXTS.slotTaken, busy: IPO_RUN_TEXTS.busy },
      },
      { phase: 'idle', stalled: false, error: null, turns: 0 },
    );
    this.settings = settings;
  }

  protected claim(): number | undefined {
    return this.deps.store.getState().claimRun('ipo', this.deps.offeringId, this.deps.name() ?? undefined);
  }

  protected override beginRun(): Partial<IpoRunState> {
    return { turns: 0 };
  }

  protected reload(): void {
    this.deps.markStale();
  }

  protected async drive(ticket: number, alive: () => boolean): Promise<void> {
    const { offeringId } = this.deps;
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
        const sent = await this.withBusyRetry(async (signal) => {
          await this.deps.send(message, signal);
          return true;
        }, alive);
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
      this.fail(errorText(error));
    }
  }

  protected async pollOnce(): Promise<void> {
    await this.readQuietly();
  }

  private async readQuietly(): Promise<IpoState | null> {
    try {
      return await this.deps.readState();
    } catch {
      return null;
    }
  }
}
