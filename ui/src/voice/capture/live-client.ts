import type { LiveFrame } from '../../ops/voice-ops';
import { pcmBase64 } from './pcm';

// Streams 16 kHz PCM to the core's live recogniser in frames of at least
// 100 ms, one request at a time and in order, and turns its events into
// partial and committed transcripts.

export const LIVE_FRAME_SAMPLES = 1_600;
export const LIVE_COMMIT_MS = 1_200;
export const LIVE_ERROR_CODES: readonly string[] = ['sdk_missing', 'missing_key', 'connect_failed', 'session_limit', 'invalid_session', 'closed'];
export const LIVE_UNAVAILABLE = 'live_unavailable';

export type { LiveFrame };

export interface LiveEvent {
  readonly type?: unknown;
  readonly text?: unknown;
  readonly code?: unknown;
}

export interface LiveAnswer {
  readonly ok: boolean;
  readonly events?: unknown;
  readonly reason?: unknown;
}

export interface LiveClientDeps {
  readonly sessionId: string;
  send(frame: LiveFrame): Promise<LiveAnswer>;
  /** Whether the panel takes speech now (listening, no turn in progress). */
  accepting(): boolean;
  onPartial(text: string): void;
  onCommit(text: string): void;
  /** Live mode ends with this code. */
  onError(code: string): void;
}

function readEvents(events: unknown): LiveEvent[] {
  if (!Array.isArray(events)) return [];
  return events.filter((e): e is LiveEvent => typeof e === 'object' && e !== null);
}

export class LiveClient {
  private buffered: Int16Array[] = [];
  private bufferedSamples = 0;
  private queue: string[] = [];
  private sending = false;
  private pumping: Promise<void> = Promise.resolve();
  private stopped = false;
  private failed = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastCommit = '';

  constructor(private readonly deps: LiveClientDeps) {}

  private frame(pcm: string, end: boolean): LiveFrame {
    return { session_id: this.deps.sessionId, pcm, sample_rate: 16000, channels: 1, end };
  }

  /** The opening frame; false (after reporting the reason) when live mode cannot start. */
  async start(): Promise<boolean> {
    let answer: LiveAnswer;
    try {
      answer = await this.deps.send(this.frame('', false));
    } catch {
      this.fail(LIVE_UNAVAILABLE);
      return false;
    }
    this.applyEvents(answer.events);
    if (!answer.ok) {
      this.fail(typeof answer.reason === 'string' && answer.reason !== '' ? answer.reason : LIVE_UNAVAILABLE);
      return false;
    }
    return !this.failed;
  }

  /** Buffers a chunk; once 1,600 samples are held they leave as one frame. */
  push(chunk: Int16Array): void {
    if (this.stopped || this.failed) return;
    this.buffered.push(chunk);
    this.bufferedSamples += chunk.length;
    if (this.bufferedSamples < LIVE_FRAME_SAMPLES) return;
    this.queue.push(pcmBase64(this.takeBuffered()));
    this.pump();
  }

  private takeBuffered(): Int16Array {
    const all = new Int16Array(this.bufferedSamples);
    let offset = 0;
    for (const chunk of this.buffered) {
      all.set(chunk, offset);
      offset += chunk.length;
    }
    this.buffered = [];
    this.bufferedSamples = 0;
    return all;
  }

  private pump(): void {
    if (this.sending) return;
    this.sending = true;
    this.pumping = this.drain();
  }

  private async drain(): Promise<void> {
    try {
      while (this.queue.length > 0 && !this.stopped && !this.failed) {
        const pcm = this.queue.shift() as string;
        let answer: LiveAnswer;
        try {
          answer = await this.deps.send(this.frame(pcm, false));
        } catch {
          this.fail(LIVE_UNAVAILABLE);
          return;
        }
        if (this.stopped) return;
        this.applyEvents(answer.events);
        if (!answer.ok && typeof answer.reason === 'string' && LIVE_ERROR_CODES.includes(answer.reason)) {
          this.fail(answer.reason);
          return;
        }
      }
    } finally {
      this.sending = false;
    }
  }

  private applyEvents(events: unknown): void {
    for (const event of readEvents(events)) {
      if (this.stopped || this.failed) return;
      const text = typeof event.text === 'string' ? event.text : '';
      if ((event.type === 'partial' || event.type === 'committed') && !this.deps.accepting()) continue;
      if (event.type === 'partial' && text !== '') {
        this.deps.onPartial(text);
        this.restartTimer(text);
      } else if (event.type === 'committed' && text !== '') {
        this.clearTimer();
        this.commit(text);
      } else if (event.type === 'error') {
        this.fail(typeof event.code === 'string' && event.code !== '' ? event.code : LIVE_UNAVAILABLE);
      }
    }
  }

  private restartTimer(text: string): void {
    this.clearTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.commit(text);
    }, LIVE_COMMIT_MS);
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private commit(text: string): void {
    const trimmed = text.trim();
    if (trimmed === '' || trimmed === this.lastCommit) return;
    this.lastCommit = trimmed;
    this.deps.onCommit(trimmed);
  }

  private fail(code: string): void {
    if (this.failed) return;
    this.failed = true;
    this.clearTimer();
    this.deps.onError(code);
  }

  /**
   * Sends what is left with `end` true, once; its answer is ignored. A frame
   * still on its way is answered first: the end must not overtake the audio
   * before it.
   */
  stop(): void {
    if (this.stopped) return;
    this.stopped = true;
    this.clearTimer();
    this.queue = [];
    const rest = this.bufferedSamples > 0 ? pcmBase64(this.takeBuffered()) : '';
    const end = () => void this.deps.send(this.frame(rest, true)).catch(() => undefined);
    if (this.sending) void this.pumping.then(end, end);
    else end();
  }
}
