import type { VoiceSessionAnswer, VoiceTurnAnswer } from '../../ops/schemas/voice';
import type { VoiceTurnRequest } from '../../ops/voice-ops';
import { voiceErrorText } from '../../ops/voice-ops';
import type { ContextSnapshot } from '../context/context-snapshot';
import { ContextChangedError } from '../context/gather-context';
import { OTHER_TURN } from './voice-texts';

// The voice session of one panel opening and the turns sent in it. Every new
// turn and every stop moves the epoch on, so late answers of a stopped turn
// are dropped.

export const TURN_WATCHDOG_MS = 30_000;

export interface SessionOps {
  sessionCreate(): Promise<VoiceSessionAnswer>;
  sessionEnd(sessionId: string): Promise<unknown>;
}

/** At most one session per opening; a pending creation is shared and a failed one may be retried. */
export class VoiceSessionHolder {
  private pending: Promise<VoiceSessionAnswer> | null = null;
  private session: VoiceSessionAnswer | null = null;
  private closed = false;

  constructor(private readonly ops: SessionOps) {}

  get current(): VoiceSessionAnswer | null {
    return this.session;
  }

  ensure(): Promise<VoiceSessionAnswer> {
    if (this.session) return Promise.resolve(this.session);
    if (this.closed) return Promise.reject(new Error('The voice panel is closed.'));
    if (!this.pending) {
      const pending = this.ops.sessionCreate().then(
        (session) => {
          if (this.pending === pending) this.pending = null;
          if (this.closed) {
            // The panel closed while the session was being created: end it at once.
            void this.ops.sessionEnd(session.session_id).catch(() => undefined);
            throw new Error('The voice panel is closed.');
          }
          this.session = session;
          return session;
        },
        (error: unknown) => {
          if (this.pending === pending) this.pending = null;
          throw error;
        },
      );
      this.pending = pending;
    }
    return this.pending;
  }

  /** Ends the session, if one was created, and forgets it. */
  async close(): Promise<void> {
    this.closed = true;
    const session = this.session;
    this.session = null;
    if (session) await this.ops.sessionEnd(session.session_id).catch(() => undefined);
  }
}

export interface TurnDeps {
  readonly session: VoiceSessionHolder;
  context(snapshot: unknown): Promise<unknown>;
  turn(request: VoiceTurnRequest): Promise<VoiceTurnAnswer>;
  abort(sessionId: string, turnId: string): Promise<unknown>;
  cancelCoreRequest(requestId: number): Promise<unknown>;
  snapshot(): Promise<ContextSnapshot>;
  nextRequestId(): number;
  newTurnId(): string;
  locale(): string;
}

export type TurnOutcome =
  | { readonly kind: 'answer'; readonly answer: VoiceTurnAnswer; readonly snapshot: ContextSnapshot }
  | { readonly kind: 'dropped' }
  | { readonly kind: 'timeout' }
  | { readonly kind: 'error'; readonly text: string };

export class TurnRunner {
  private epochValue = 0;
  private inFlight: { requestId: number; turnId: string; sessionId: string } | null = null;

  constructor(private readonly deps: TurnDeps) {}

  get epoch(): number {
    return this.epochValue;
  }

  get turnInFlight(): boolean {
    return this.inFlight !== null;
  }

  /** Sends one turn; the watchdog stops it after 30 s. */
  send(transcript: string): Promise<TurnOutcome> {
    const epoch = ++this.epochValue;
    return new Promise<TurnOutcome>((resolve) => {
      const watchdog = setTimeout(() => {
        if (this.epochValue !== epoch) return;
        this.stop();
        resolve({ kind: 'timeout' });
      }, TURN_WATCHDOG_MS);
      void this.attempt(transcript, epoch).then((outcome) => {
        clearTimeout(watchdog);
        resolve(outcome);
      });
    });
  }

  private async attempt(transcript: string, epoch: number): Promise<TurnOutcome> {
    const stale = () => this.epochValue !== epoch;
    try {
      const session = await this.deps.session.ensure();
      if (stale()) return { kind: 'dropped' };
      const snapshot = await this.deps.snapshot();
      if (stale()) return { kind: 'dropped' };
      await this.deps.context(snapshot);
      if (stale()) return { kind: 'dropped' };
      const turnId = this.deps.newTurnId();
      const requestId = this.deps.nextRequestId();
      this.inFlight = { requestId, turnId, sessionId: session.session_id };
      const answer = await this.deps.turn({
        sessionId: session.session_id,
        turnId,
        transcript,
        contextRevision: snapshot.context_revision,
        clientContext: snapshot,
        locale: this.deps.locale(),
        requestId,
      });
      if (stale()) return { kind: 'dropped' };
      this.inFlight = null;
      if (answer.turn_id !== turnId) return { kind: 'error', text: OTHER_TURN };
      return { kind: 'answer', answer, snapshot };
    } catch (error) {
      if (stale()) return { kind: 'dropped' };
      this.inFlight = null;
      return { kind: 'error', text: error instanceof ContextChangedError ? error.message : voiceErrorText(error) };
    }
  }

  /** Moves the epoch on and cancels a turn in flight; true when one was. */
  stop(): boolean {
    this.epochValue += 1;
    const flight = this.inFlight;
    this.inFlight = null;
    if (!flight) return false;
    void this.deps.cancelCoreRequest(flight.requestId).catch(() => undefined);
    void this.deps.abort(flight.sessionId, flight.turnId).catch(() => undefined);
    return true;
  }
}

/** The browser's language, else "en-IN". */
export function voiceLocale(): string {
  const language = typeof navigator !== 'undefined' ? navigator.language : '';
  return typeof language === 'string' && language !== '' ? language : 'en-IN';
}
