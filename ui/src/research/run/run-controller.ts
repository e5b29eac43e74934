// The run loop of one dossier workspace: the shared run-poll loop (see
// run-poll-controller.ts) configured to advance the dossier one turn at a
// time and to poll the light cursor between turns.
import type { Id } from '../../ops/research-ops';
import type { AdvanceResearchAnswer, ResearchCursorAnswer, ResearchSubjectAnswer } from '../../ops/schemas/research';
import type { ActiveRun } from '../../store/app-store';
import { errorText, RunPollController } from './run-poll-controller';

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
const POLLED: ReadonlySet<RunPhase> = new Set(['running', 'waiting']);
export const isActivePhase = (phase: RunPhase): boolean => ACTIVE.has(phase);

function cursorKey(answer: ResearchCursorAnswer | null): string | null {
  const dossier = answer?.dossier;
  if (!dossier) return null;
  return JSON.stringify([dossier.id, dossier.revision, dossier.stage_cursor, dossier.status, dossier.updated_ts]);
}

export class ResearchRunController extends RunPollController<RunPhase, RunState> {
  private readonly settings: RunSettings;
  private lastCursor: string | null | undefined;

  constructor(private readonly deps: RunDeps) {
    const settings = { ...DEFAULT_RUN_SETTINGS, ...deps.settings };
    super(
      {
        store: deps.store,
        activePhases: ACTIVE,
        pollPhases: POLLED,
        marksWaiting: true,
        maxBusyAttempts: settings.maxBusyAttempts,
        busyPauseMs: settings.busyPauseMs,
        pollMs: settings.cursorPollMs,
        deadlineMs: settings.deadlineMs,
        texts: { slotTaken: RUN_TEXTS.slotTaken, busy: RUN_TEXTS.busy },
        publishFailure: (text) => deps.publishFailure(text),
      },
      { phase: 'idle', activeStage: null, stalled: false, error: null },
    );
    this.settings = settings;
  }

  get subject(): string {
    return this.deps.subject;
  }

  protected claim(): number | undefined {
    return this.deps.store.getState().claimRun('stock', this.deps.subject);
  }

  protected override beginRun(): Partial<RunState> {
    this.lastCursor = undefined;
    return {};
  }

  protected reload(): void {
    this.deps.reloadDossier();
  }

  protected async drive(ticket: number, alive: () => boolean): Promise<void> {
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
    const id = dossierId;

    try {
      for (let turn = 1; turn <= this.settings.maxTurns; turn++) {
        this.deps.store.getState().noteRunTurn(ticket, turn);
        const answer = await this.withBusyRetry<AdvanceResearchAnswer>((signal) => this.deps.advance(this.deps.subject, id, signal), alive);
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

  // The full read only when the cursor record changed.
  protected async pollOnce(alive: () => boolean): Promise<void> {
    let answer: ResearchCursorAnswer | null;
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
  }
}
