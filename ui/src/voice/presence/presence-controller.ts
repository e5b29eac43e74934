import type { ClientActionCall } from '../actions/validate-action';
import { ActionRunner } from '../actions/action-runner';
import type { VoiceReceipt } from '../../ops/voice-ops';
import type { LiveFrame } from '../../ops/voice-ops';
import type { VoiceSessionAnswer, VoiceTransport, VoiceTurnAnswer } from '../../ops/schemas/voice';
import type { VoiceTurnRequest } from '../../ops/voice-ops';
import { scalarLength } from '../text';
import { CaptureError, MIC_REFUSED_TEXT } from '../capture/microphone';
import { captureUtterance, cleanTranscript, ListeningLoop, transcribeUtterance, type RunningCapture } from '../capture/listen';
import { LiveClient, type LiveAnswer } from '../capture/live-client';
import type { ContextSnapshot } from '../context/context-snapshot';
import { panelState, type LiveState } from './panel-state';
import { nextPulse, shouldSpeak, speechText } from './speech';
import { TurnRunner, VoiceSessionHolder } from './turn-flow';
import {
  CORE_STARTING,
  liveSdkMissingNote,
  liveUnavailableNote,
  NOTICE_ANSWERS,
  SOURCE_REFUSED,
  STOPPED_STATUS,
  TURN_FAILED,
  VOICE_FAILED,
} from './voice-texts';

// One voice panel's life: the opening and closing sequences, local listening
// or live streaming, turns with their answers and speech, and the client
// actions of those answers. The panel's view is an immutable snapshot that
// changes on every step, so the screen only renders it.

export const MAX_CAPTIONS = 40;
export const MAX_TYPED_TURN = 2_000;
export const VOICE_KEY_NAME = 'VOICE_GEMINI_API_KEY';

export interface Caption {
  readonly id: number;
  readonly mine: boolean;
  readonly text: string;
}

export interface PresenceView {
  readonly localSpeech: boolean;
  readonly live: LiveState;
  /** The live transport's privacy text while streaming. */
  readonly privacy: string | null;
  /** A note about the live transport (not available, could not connect). */
  readonly transportNote: string | null;
  /** The voice key is known to be absent from the vault. */
  readonly voiceKeyMissing: boolean;
  readonly error: string | null;
  readonly status: string | null;
  /** A turn or an action is in progress. */
  readonly busy: boolean;
  readonly applying: boolean;
  readonly speaking: boolean;
  readonly listening: boolean;
  readonly transcribing: boolean;
  /** Local listening is what the panel wants (the microphone button reads "Listening locally"). */
  readonly listeningWanted: boolean;
  readonly timedOut: boolean;
  readonly level: number;
  readonly pulse: number;
  readonly captions: readonly Caption[];
  /** The live recogniser's partial text. */
  readonly partial: string | null;
  readonly answer: VoiceTurnAnswer | null;
  readonly confirmation: ClientActionCall | null;
  /** Newest first. */
  readonly receipts: readonly string[];
  readonly handled: ReadonlySet<string>;
  readonly readAloud: boolean;
}

export interface MicrophoneHandlers {
  onChunk(chunk: Int16Array): void;
  onLevel(level: number): void;
  onFailure(error: CaptureError): void;
}

export interface PresenceHost {
  bootstrap(): Promise<unknown>;
  voiceLivePrepare(): Promise<unknown>;
  secretStatus(scope: string, names: readonly string[]): Promise<unknown>;
  speechSpeak(text: string): Promise<unknown>;
  speechStop(): Promise<unknown>;
  speechTranscribe(pcm: string, contextualStrings: readonly string[]): Promise<unknown>;
  cancelCoreRequest(requestId: number): Promise<unknown>;
  openExternal(url: string): Promise<unknown>;
}

export interface PresenceVoiceOps {
  sessionCreate(): Promise<VoiceSessionAnswer>;
  context(snapshot: unknown): Promise<unknown>;
  turn(request: VoiceTurnRequest): Promise<VoiceTurnAnswer>;
  abort(sessionId: string, turnId: string): Promise<unknown>;
  sessionEnd(sessionId: string): Promise<unknown>;
  actionReceipt(sessionId: string, receipt: VoiceReceipt): Promise<unknown>;
  live(frame: LiveFrame): Promise<LiveAnswer>;
}

export interface PresenceDeps {
  readonly host: PresenceHost;
  readonly voice: PresenceVoiceOps;
  connected(): boolean;
  micDeviceId(): string | null;
  /** The context snapshot; with `refresh` the open dossier is read past the cache first. Rejects with a message. */
  snapshot(refresh: boolean): Promise<ContextSnapshot>;
  /** The symbols and names sent to the local recogniser. */
  contextualStrings(): readonly string[];
  openMicrophone(deviceId: string | null, handlers: MicrophoneHandlers, signal: AbortSignal): Promise<RunningCapture>;
  /**
   * Runs a client action against the screens; resolves with its result text,
   * rejects with a message. `current` says whether the work is still wanted.
   */
  execute(call: ClientActionCall, current: () => boolean): Promise<string>;
  readDraft(): string;
  writeDraft(text: string): void;
  nextRequestId(): number;
  newTurnId(): string;
  locale(): string;
  now(): Date;
}

type Source = 'turn' | 'button' | 'confirmed';

const INITIAL: PresenceView = {
  localSpeech: false,
  live: 'off',
  privacy: null,
  transportNote: null,
  voiceKeyMissing: false,
  error: null,
  status: null,
  busy: false,
  applying: false,
  speaking: false,
  listening: false,
  transcribing: false,
  listeningWanted: false,
  timedOut: false,
  level: 0,
  pulse: 0,
  captions: [],
  partial: null,
  answer: null,
  confirmation: null,
  receipts: [],
  handled: new Set(),
  readAloud: false,
};

function messageOf(error: unknown, fallback: string): string {
  if (typeof error === 'string' && error !== '') return error;
  if (error instanceof Error && error.message !== '') return error.message;
  return fallback;
}

/** The vault names reported present; null when the answer cannot be read. */
function presentNames(answer: unknown): Set<string> | null {
  const secrets = typeof answer === 'object' && answer !== null ? (answer as { secrets?: unknown }).secrets : undefined;
  if (!Array.isArray(secrets)) return null;
  const present = new Set<string>();
  for (const entry of secrets as unknown[]) {
    const item = entry as { name?: unknown; present?: unknown } | null;
    if (item && typeof item.name === 'string' && item.present === true) present.add(item.name);
  }
  return present;
}

function liveWanted(transport: VoiceTransport | null): boolean {
  return transport !== null && (transport.type === 'gemini_live' || transport.gemini_live_available === true);
}

export class PresenceController {
  private view: PresenceView = INITIAL;
  private readonly listeners = new Set<() => void>();
  private closed = false;
  /** Every opening (and reopening) gets its own session, runners and loop. */
  private opening = 0;
  private session: VoiceSessionHolder | null = null;
  private turns: TurnRunner | null = null;
  private actions: ActionRunner | null = null;
  private loop: ListeningLoop | null = null;
  private live: { client: LiveClient; capture: RunningCapture | null; abort: AbortController } | null = null;
  /** Receipts of earlier openings, kept while the panel stays open. */
  private olderReceipts: readonly string[] = [];
  private captionId = 0;

  constructor(private readonly deps: PresenceDeps) {}

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getView = (): PresenceView => this.view;

  private set(patch: Partial<PresenceView>): void {
    this.view = { ...this.view, ...patch };
    for (const listener of this.listeners) listener();
  }

  private get epoch(): number {
    return this.turns?.epoch ?? 0;
  }

  private addCaption(mine: boolean, text: string): void {
    this.captionId += 1;
    this.set({ captions: [...this.view.captions, { id: this.captionId, mine, text }].slice(-MAX_CAPTIONS) });
  }

  private syncActions(): void {
    const actions = this.actions;
    if (!actions) return;
    const handled = new Set(this.view.handled);
    for (const call of this.view.answer?.client_actions ?? []) if (actions.isHandled(call.call_id)) handled.add(call.call_id);
    this.set({
      confirmation: actions.pending,
      receipts: [...actions.receipts, ...this.olderReceipts].slice(0, 40),
      handled,
    });
    const failure = actions.takeReceiptError();
    if (failure !== null) this.set({ error: failure });
  }

  // ---- opening and closing ----

  /** Runs the opening sequence; a later call first closes the previous opening. */
  async open(): Promise<void> {
    if (this.closed) return;
    if (this.session) await this.closeOpening();
    const opening = ++this.opening;
    const current = () => !this.closed && opening === this.opening;
    this.olderReceipts = this.view.receipts;
    const session = new VoiceSessionHolder({
      sessionCreate: () => this.deps.voice.sessionCreate(),
      sessionEnd: (id) => this.deps.voice.sessionEnd(id),
    });
    this.session = session;
    this.turns = new TurnRunner({
      session,
      context: (snapshot) => this.deps.voice.context(snapshot),
      turn: (request) => this.deps.voice.turn(request),
      abort: (sessionId, turnId) => this.deps.voice.abort(sessionId, turnId),
      cancelCoreRequest: (requestId) => this.deps.host.cancelCoreRequest(requestId),
      snapshot: () => this.deps.snapshot(false),
      nextRequestId: () => this.deps.nextRequestId(),
      newTurnId: () => this.deps.newTurnId(),
      locale: () => this.deps.locale(),
    });
    this.actions = null;
    this.loop = this.makeLoop();
    this.set({
      live: 'off',
      privacy: null,
      transportNote: null,
      error: null,
      status: null,
      busy: false,
      applying: false,
      speaking: false,
      listening: false,
      transcribing: false,
      listeningWanted: false,
      timedOut: false,
      level: 0,
      pulse: 0,
      partial: null,
      confirmation: null,
      handled: new Set(),
    });
    if (!this.deps.connected()) return;

    const localSpeech = await this.deps.host.bootstrap().then(
      (answer) => typeof answer === 'object' && answer !== null && (answer as { local_speech?: unknown }).local_speech === true,
      () => false,
    );
    if (!current()) return;
    this.set({ localSpeech });
    await this.deps.host.voiceLivePrepare().catch(() => undefined);
    if (!current()) return;
    const present = await this.deps.host.secretStatus('voice', [VOICE_KEY_NAME]).then(presentNames, () => null);
    if (!current()) return;
    this.set({ voiceKeyMissing: present !== null && !present.has(VOICE_KEY_NAME) });

    let created: VoiceSessionAnswer;
    try {
      created = await session.ensure();
    } catch {
      if (current()) this.set({ error: CORE_STARTING });
      return;
    }
    if (!current()) return;
    this.actionRunner();

    const transport = created.transport;
    if (!liveWanted(transport)) {
      if (transport?.reason === 'sdk_missing') this.set({ transportNote: liveSdkMissingNote(localSpeech) });
      if (localSpeech) this.startListening();
      return;
    }
    await this.startLive(created.session_id, transport, opening);
  }

  /** The closing sequence; the controller is done afterwards. */
  async close(): Promise<void> {
    if (this.closed) return;
    this.closed = true;
    await this.closeOpening();
  }

  private async closeOpening(): Promise<void> {
    this.opening += 1;
    this.turns?.stop();
    this.stopLive();
    const loop = this.loop;
    this.loop = null;
    const session = this.session;
    this.session = null;
    void this.deps.host.speechStop().catch(() => undefined);
    await loop?.close();
    await session?.close();
  }

  // ---- local listening ----

  private makeLoop(): ListeningLoop {
    return new ListeningLoop({
      listenOnce: async (signal) => {
        const open = (onChunk: (chunk: Int16Array) => void, onFailure: (error: CaptureError) => void, capSignal: AbortSignal) =>
          this.deps.openMicrophone(this.deps.micDeviceId(), { onChunk, onFailure, onLevel: (level) => this.set({ level }) }, capSignal);
        const samples = await captureUtterance(open, signal);
        return transcribeUtterance(
          samples,
          this.deps.contextualStrings(),
          (pcm, strings) => this.deps.host.speechTranscribe(pcm, strings),
          (active) => this.set({ transcribing: active }),
          signal,
        );
      },
      onTranscript: (text) => {
        void this.sendTurn(text, true);
      },
      onListening: (active) => this.set({ listening: active }),
      onFailure: (error) => {
        const refused = error instanceof CaptureError && error.kind === 'refused';
        this.set({ listeningWanted: false, listening: false, transcribing: false, level: 0, error: refused ? MIC_REFUSED_TEXT : messageOf(error, VOICE_FAILED) });
      },
      speechStop: () => void this.deps.host.speechStop().catch(() => undefined),
    });
  }

  private startListening(): void {
    this.set({ listeningWanted: true });
    this.resumeListening();
  }

  /** Listening resumes only while wanted, with nothing in progress, no confirmation and no error. */
  private resumeListening(): void {
    const v = this.view;
    if (this.closed || !this.loop || !v.listeningWanted || v.live !== 'off' || !v.localSpeech) return;
    if (v.busy || v.confirmation !== null || v.error !== null) return;
    this.loop.resume();
  }

  private pauseListening(): Promise<void> {
    return this.loop?.pause() ?? Promise.resolve();
  }

  /** "Resume microphone": clears the error and status and listens again. */
  resumeMicrophone(): void {
    if (this.closed || !this.view.localSpeech || this.view.live !== 'off') return;
    this.set({ error: null, status: null, listeningWanted: true });
    this.resumeListening();
  }

  // ---- live mode ----

  /** Live audio and transcripts are taken only while the panel listens and no turn runs. */
  private liveAccepting(): boolean {
    const v = this.view;
    const state = panelState({
      error: v.error !== null,
      confirming: v.confirmation !== null,
      speaking: v.speaking,
      transcribing: v.transcribing,
      listening: v.listening,
      busy: v.busy,
      live: v.live,
    });
    return (state === 'listening' || state === 'transcribing') && !v.busy;
  }

  private async startLive(sessionId: string, transport: VoiceTransport | null, opening: number): Promise<void> {
    const abort = new AbortController();
    const client = new LiveClient({
      sessionId,
      send: (frame) => this.deps.voice.live(frame),
      accepting: () => this.liveAccepting(),
      onPartial: (text) => this.set({ partial: text, live: 'transcribing' }),
      onCommit: (text) => {
        this.set({ partial: null, live: 'listening' });
        void this.sendTurn(text, true);
      },
      onError: () => this.liveFailed(null, opening),
    });
    this.live = { client, capture: null, abort };
    this.set({ live: 'connecting', privacy: transport?.privacy ?? null });
    const started = await client.start();
    if (!started || this.live?.client !== client) return;
    this.set({ live: 'listening' });
    try {
      const capture = await this.deps.openMicrophone(
        this.deps.micDeviceId(),
        {
          onChunk: (chunk) => {
            if (this.liveAccepting()) client.push(chunk);
          },
          onLevel: (level) => this.set({ level }),
          onFailure: (error) => this.liveFailed(error, opening),
        },
        abort.signal,
      );
      if (this.live?.client !== client) {
        capture.stop();
        return;
      }
      this.live.capture = capture;
    } catch (error) {
      this.liveFailed(error instanceof CaptureError ? error : null, opening);
    }
  }

  private stopLive(): void {
    const live = this.live;
    if (!live) return;
    this.live = null;
    live.abort.abort();
    live.capture?.stop();
    live.client.stop();
  }

  /** Live mode ends: local listening takes over, or the refused microphone is shown. */
  private liveFailed(error: CaptureError | null, opening: number): void {
    if (this.closed || opening !== this.opening || !this.live) return;
    this.stopLive();
    if (error?.kind === 'cancelled') return;
    const localSpeech = this.view.localSpeech;
    this.set({ live: 'off', privacy: null, partial: null, level: 0, transportNote: liveUnavailableNote(localSpeech) });
    if (error?.kind === 'refused') {
      this.set({ error: MIC_REFUSED_TEXT });
      return;
    }
    if (localSpeech) this.startListening();
  }

  // ---- speech pulse ----

  onPulse(payload: unknown): void {
    if (!this.view.speaking) return;
    const kind = typeof payload === 'object' && payload !== null ? (payload as { kind?: unknown }).kind : undefined;
    this.set({ pulse: nextPulse(typeof kind === 'string' ? kind : '', this.view.pulse) });
  }

  // ---- turns ----

  setReadAloud(on: boolean): void {
    this.set({ readAloud: on });
  }

  /** "Send": the draft as a turn. */
  send(): Promise<void> {
    return this.sendTurn(this.deps.readDraft(), false);
  }

  async sendTurn(raw: string, fromSpeech: boolean): Promise<void> {
    const turns = this.turns;
    const text = fromSpeech ? cleanTranscript(raw) : raw.trim();
    if (this.closed || !turns || !this.deps.connected()) return;
    const length = scalarLength(text);
    if (length < 1 || length > MAX_TYPED_TURN || this.view.busy) return;

    const outcomePromise = turns.send(text);
    const epoch = turns.epoch;
    const same = () => !this.closed && this.turns === turns && turns.epoch === epoch;
    this.actions?.dismiss();
    this.set({ busy: true, error: null, status: null, answer: null, confirmation: null, timedOut: false, partial: null });
    this.addCaption(true, text);
    if (fromSpeech) this.deps.writeDraft(text);
    void this.pauseListening();

    let speech: Promise<unknown> | null = null;
    try {
      const outcome = await outcomePromise;
      if (outcome.kind === 'dropped') return;
      if (outcome.kind === 'timeout') {
        if (!this.closed && this.turns === turns) this.halt({ status: false, resume: false });
        this.set({ timedOut: true });
        return;
      }
      if (!same()) return;
      if (outcome.kind === 'error') {
        this.set({ error: outcome.text });
        return;
      }
      const answer = outcome.answer;
      this.set({ answer });
      if (!answer.ok) {
        this.set({ error: TURN_FAILED });
        return;
      }
      // The two fixed refusals are shown as the notice, never as a caption.
      if (!NOTICE_ANSWERS.includes(answer.display_text)) this.addCaption(false, answer.display_text);
      this.deps.writeDraft('');
      if (shouldSpeak({ ok: answer.ok, localSpeech: this.view.localSpeech, speechText: answer.speech_text, readAloud: this.view.readAloud, fromSpeech })) {
        this.set({ speaking: true, pulse: 0 });
        speech = this.deps.host.speechSpeak(speechText(answer.speech_text)).catch(() => undefined);
      }
      for (const call of answer.client_actions) {
        if (!same()) break;
        const applied = await this.applyAction(call, 'turn', epoch);
        if (applied === 'confirm') break;
      }
      if (speech) await speech;
    } catch (error) {
      if (same()) this.set({ error: messageOf(error, VOICE_FAILED) });
    } finally {
      if (same()) {
        this.set({ busy: false, applying: false, speaking: false, pulse: 0 });
        this.resumeListening();
      }
    }
  }

  // ---- stopping ----

  /** "Stop": ends the turn, speech and listening; listening then resumes. */
  stop(): void {
    this.halt({ status: true, resume: true });
  }

  private halt({ status, resume, keepPending = false }: { status: boolean; resume: boolean; keepPending?: boolean }): void {
    const v = this.view;
    const wasActive = v.busy || v.applying || v.speaking || v.listening || v.transcribing || v.confirmation !== null;
    this.turns?.stop();
    if (!keepPending) this.actions?.dismiss();
    void this.pauseListening();
    void this.deps.host.speechStop().catch(() => undefined);
    this.set({
      busy: false,
      applying: false,
      speaking: false,
      listening: false,
      transcribing: false,
      pulse: 0,
      confirmation: null,
      ...(status && wasActive ? { status: STOPPED_STATUS } : {}),
    });
    if (resume) this.resumeListening();
  }

  // ---- client actions ----

  /** The action runner of this opening's session, made once the session exists (a turn may have made it). */
  private actionRunner(): ActionRunner | null {
    const session = this.session?.current;
    if (!this.actions && session) this.actions = this.makeActionRunner(session.session_id, this.opening);
    return this.actions;
  }

  private makeActionRunner(sessionId: string, opening: number): ActionRunner {
    let startedAt = this.epoch;
    const runner = new ActionRunner({
      sessionId,
      freshRevision: async () => {
        startedAt = this.epoch;
        const snapshot = await this.deps.snapshot(true);
        return snapshot.context_revision;
      },
      execute: (call, current) => this.deps.execute(call, current),
      sendReceipt: (id, receipt) => this.deps.voice.actionReceipt(id, receipt),
      current: () => !this.closed && opening === this.opening && this.epoch === startedAt,
      now: () => this.deps.now(),
    });
    return runner;
  }

  /** An action's button under the answer. */
  applyFromButton(call: ClientActionCall): Promise<void> {
    return this.applyAction(call, 'button').then(() => undefined);
  }

  private async applyAction(call: ClientActionCall, source: Source, turnEpoch?: number): Promise<'confirm' | 'done' | 'skipped'> {
    const actions = this.actionRunner();
    if (this.closed || !actions || !this.deps.connected()) return 'skipped';
    if (source === 'turn' && turnEpoch !== this.epoch) return 'skipped';
    if (source === 'button' && this.view.busy) return 'skipped';
    const standalone = source !== 'turn';
    this.set({ busy: true, applying: true });
    void this.pauseListening();
    let outcome: 'confirm' | 'done' | 'skipped' = 'done';
    try {
      const applied = await actions.apply(call, source === 'confirmed');
      outcome = applied === 'confirm' ? 'confirm' : applied === 'skipped' ? 'skipped' : 'done';
    } catch (error) {
      if (this.actions === actions) this.set({ error: messageOf(error, VOICE_FAILED) });
    } finally {
      if (this.actions === actions) {
        this.syncActions();
        this.set({ applying: false, ...(standalone ? { busy: false } : {}) });
        if (standalone) this.resumeListening();
      }
    }
    return outcome;
  }

  /** "Confirm": stops the current turn, then applies the action as confirmed. */
  async confirm(): Promise<void> {
    const call = this.view.confirmation;
    if (!call || this.view.applying) return;
    this.halt({ status: false, resume: false, keepPending: true });
    await this.applyAction(call, 'confirmed');
  }

  /** "Cancel": stops likewise and reports the action as denied. */
  async cancel(): Promise<void> {
    const call = this.view.confirmation;
    const actions = this.actions;
    if (!call || !actions) return;
    this.halt({ status: false, resume: false, keepPending: true });
    await actions.cancel();
    if (this.actions !== actions) return;
    this.syncActions();
    this.resumeListening();
  }

  // ---- sources ----

  /** Opens a citation through the host's link policy. */
  async openSource(url: string): Promise<void> {
    try {
      await this.deps.host.openExternal(url);
    } catch {
      if (!this.closed) this.set({ error: SOURCE_REFUSED });
    }
  }
}
