import { cutScalars, wellFormed } from '../text';
import { CaptureError } from './microphone';
import { pcmBase64 } from './pcm';
import { NO_SPEECH_MS, UTTERANCE_MS, UtteranceDetector } from './utterance';

// One utterance from the microphone, its local transcription, and the loop
// that keeps listening while voice mode wants it.

export const MAX_TRANSCRIPT_LENGTH = 2_000;
export const EMPTY_CAPTURE_PAUSE_MS = 250;

export interface RunningCapture {
  stop(): void;
}

/** Opens the microphone; chunks and later failures arrive through the callbacks. */
export type OpenCapture = (
  onChunk: (chunk: Int16Array) => void,
  onFailure: (error: CaptureError) => void,
  signal: AbortSignal,
) => Promise<RunningCapture>;

const cancelledError = () => new CaptureError('cancelled', 'The microphone was closed.');

/**
 * Captures one utterance: empty without speech within 20 s, else the kept
 * audio once 1.2 s of quiet follow speech, at 60 s, or at the 60 s timer.
 * An abort stops the microphone and rejects as cancelled.
 */
export function captureUtterance(open: OpenCapture, signal: AbortSignal): Promise<Int16Array> {
  return new Promise<Int16Array>((resolve, reject) => {
    const detector = new UtteranceDetector();
    let capture: RunningCapture | null = null;
    let done = false;
    const timers: Array<ReturnType<typeof setTimeout>> = [];
    let noSpeech: ReturnType<typeof setTimeout> | null = null;

    const settle = (error: Error | null) => {
      if (done) return;
      done = true;
      for (const timer of timers) clearTimeout(timer);
      if (noSpeech !== null) clearTimeout(noSpeech);
      signal.removeEventListener('abort', onAbort);
      capture?.stop();
      if (error) reject(error);
      else resolve(detector.result());
    };
    const onAbort = () => settle(cancelledError());
    signal.addEventListener('abort', onAbort);
    if (signal.aborted) {
      onAbort();
      return;
    }

    const onChunk = (chunk: Int16Array) => {
      if (done) return;
      const complete = detector.push(chunk);
      if (detector.heardSpeech && noSpeech !== null) {
        clearTimeout(noSpeech);
        noSpeech = null;
      }
      if (complete) settle(null);
    };
    open(onChunk, (error) => settle(error), signal).then(
      (running) => {
        if (done) {
          running.stop();
          return;
        }
        capture = running;
        noSpeech = setTimeout(() => settle(null), NO_SPEECH_MS);
        timers.push(setTimeout(() => settle(null), UTTERANCE_MS));
      },
      (error: unknown) => settle(error instanceof Error ? error : new Error(String(error))),
    );
  });
}

export type Transcribe = (pcm: string, contextualStrings: readonly string[]) => Promise<unknown>;

function recognisedText(answer: unknown): string {
  if (typeof answer === 'string') return answer;
  if (typeof answer === 'object' && answer !== null) {
    const text = (answer as { text?: unknown }).text;
    if (typeof text === 'string') return text;
  }
  return '';
}

/** The transcript as a turn takes it: trimmed, well formed, at most 2,000 scalar values. */
export function cleanTranscript(text: string): string {
  return cutScalars(wellFormed(text.trim()), MAX_TRANSCRIPT_LENGTH).trim();
}

/** Sends an utterance to the local recogniser; empty audio or a cancelled capture gives "". */
export async function transcribeUtterance(
  samples: Int16Array,
  contextualStrings: readonly string[],
  transcribe: Transcribe,
  onTranscribing: (active: boolean) => void,
  signal: AbortSignal,
): Promise<string> {
  if (samples.length === 0 || signal.aborted) return '';
  onTranscribing(true);
  try {
    const answer = await transcribe(pcmBase64(samples), contextualStrings);
    return signal.aborted ? '' : cleanTranscript(recognisedText(answer));
  } finally {
    onTranscribing(false);
  }
}

export interface ListeningLoopDeps {
  /** Captures and transcribes one utterance; rejects with a cancelled CaptureError when aborted. */
  listenOnce(signal: AbortSignal): Promise<string>;
  /** Hands a transcript on as a turn. */
  onTranscript(text: string): Promise<void> | void;
  onListening(active: boolean): void;
  onFailure(error: unknown): void;
  /** Stops every local speech request issued before it. */
  speechStop(): void;
}

const isCancelled = (error: unknown) => error instanceof CaptureError && error.kind === 'cancelled';

export class ListeningLoop {
  private wanted = false;
  private closed = false;
  private epoch = 0;
  private running: Promise<void> | null = null;
  private capture: { controller: AbortController; ended: Promise<unknown> } | null = null;
  private wait: { timer: ReturnType<typeof setTimeout>; finish: () => void } | null = null;

  constructor(private readonly deps: ListeningLoopDeps) {}

  get listeningWanted(): boolean {
    return this.wanted && !this.closed;
  }

  resume(): void {
    if (this.closed) return;
    this.wanted = true;
    if (!this.running) this.start();
  }

  async pause(): Promise<void> {
    this.wanted = false;
    this.epoch += 1;
    this.cutWait();
    const capture = this.capture;
    if (capture) {
      capture.controller.abort();
      this.deps.speechStop();
      await capture.ended.catch(() => undefined);
    }
    this.deps.onListening(false);
  }

  async close(): Promise<void> {
    this.closed = true;
    await this.pause();
  }

  private start(): void {
    const run = this.run(this.epoch).finally(() => {
      if (this.running === run) this.running = null;
      if (this.wanted && !this.closed) this.start();
    });
    this.running = run;
  }

  private live(epoch: number): boolean {
    return this.wanted && !this.closed && epoch === this.epoch;
  }

  private async run(epoch: number): Promise<void> {
    while (this.live(epoch)) {
      this.deps.onListening(true);
      const controller = new AbortController();
      const ended = this.deps.listenOnce(controller.signal);
      this.capture = { controller, ended };
      let text: string;
      try {
        text = await ended;
      } catch (error) {
        this.deps.onListening(false);
        if (isCancelled(error) || epoch !== this.epoch) return;
        this.wanted = false;
        this.deps.onFailure(error);
        return;
      } finally {
        if (this.capture?.controller === controller) this.capture = null;
      }
      this.deps.onListening(false);
      if (!this.live(epoch)) return;
      if (text !== '') {
        try {
          await this.deps.onTranscript(text);
        } catch (error) {
          this.wanted = false;
          this.deps.onFailure(error);
          return;
        }
      } else {
        await this.pauseBetween();
      }
    }
  }

  private pauseBetween(): Promise<void> {
    return new Promise<void>((resolve) => {
      const finish = () => {
        if (this.wait?.finish === finish) this.wait = null;
        resolve();
      };
      this.wait = { timer: setTimeout(finish, EMPTY_CAPTURE_PAUSE_MS), finish };
    });
  }

  private cutWait(): void {
    const wait = this.wait;
    if (!wait) return;
    clearTimeout(wait.timer);
    wait.finish();
  }
}
