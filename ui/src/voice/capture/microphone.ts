import { blockLevel, LevelThrottle, resampleTo16k, usableInput } from './pcm';

// Opens the microphone into a silent audio graph: source → "pcm-mono" worklet
// → gain 0 → output. Each posted block becomes a 16 kHz chunk and a level.

export const MIC_REFUSED_TEXT = 'Microphone access is off. Typed voice still works.';
export const UNUSABLE_INPUT_TEXT = 'No usable microphone input.';
export const DISCONNECTED_TEXT = 'The microphone disconnected. Choose an available input and try again.';
export const WORKLET_URL = '/pcm-worklet.js';

export type CaptureErrorKind = 'refused' | 'unusable' | 'disconnected' | 'cancelled';

export class CaptureError extends Error {
  constructor(
    readonly kind: CaptureErrorKind,
    text: string,
  ) {
    super(text);
    this.name = 'CaptureError';
  }
}

const cancelled = () => new CaptureError('cancelled', 'The microphone was closed.');

/** The parts of the web audio platform that capture uses, so tests can stand in for devices. */
export interface AudioPlatform {
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  createContext(): AudioContext;
  createWorkletNode(context: AudioContext, name: string): AudioWorkletNode;
  now(): number;
}

export const browserAudio: AudioPlatform = {
  getUserMedia: (constraints) => navigator.mediaDevices.getUserMedia(constraints),
  createContext: () => new AudioContext(),
  createWorkletNode: (context, name) => new AudioWorkletNode(context, name),
  now: () => performance.now(),
};

export interface CaptureHandlers {
  onChunk(chunk: Int16Array): void;
  onLevel(level: number): void;
  /** A failure after opening: the capture has stopped. */
  onFailure(error: CaptureError): void;
}

function refusal(error: unknown): boolean {
  const name = error instanceof Error || (typeof error === 'object' && error !== null) ? (error as { name?: unknown }).name : undefined;
  return name === 'NotAllowedError' || name === 'SecurityError';
}

async function requestStream(platform: AudioPlatform, deviceId: string | null, signal: AbortSignal): Promise<MediaStream> {
  // Only the device is constrained: gain control, echo cancellation and noise suppression stay on.
  const ask = (id: string | null) => platform.getUserMedia({ audio: id ? { deviceId: { exact: id } } : true, video: false });
  try {
    return await ask(deviceId);
  } catch (error) {
    if (refusal(error)) throw new CaptureError('refused', MIC_REFUSED_TEXT);
    if (signal.aborted) throw cancelled();
    if (!deviceId) throw new CaptureError('unusable', UNUSABLE_INPUT_TEXT);
  }
  try {
    return await ask(null);
  } catch (error) {
    if (refusal(error)) throw new CaptureError('refused', MIC_REFUSED_TEXT);
    throw new CaptureError('unusable', UNUSABLE_INPUT_TEXT);
  }
}

/** One opened device and its graph. */
class Graph {
  source: MediaStreamAudioSourceNode | null = null;
  node: AudioWorkletNode | null = null;
  gain: GainNode | null = null;
  context: AudioContext | null = null;

  constructor(readonly stream: MediaStream) {}

  dispose(): void {
    for (const track of this.stream.getTracks()) track.stop();
    if (this.node) {
      this.node.port.onmessage = null;
      this.node.port.close();
    }
    for (const part of [this.source, this.node, this.gain]) {
      try {
        part?.disconnect();
      } catch {
        // Already disconnected.
      }
    }
    if (this.context && this.context.state !== 'closed') void this.context.close().catch(() => undefined);
  }
}

async function buildGraph(
  platform: AudioPlatform,
  deviceId: string | null,
  signal: AbortSignal,
  onBlock: (block: Float32Array, rate: number) => void,
): Promise<{ graph: Graph; track: MediaStreamTrack }> {
  if (signal.aborted) throw cancelled();
  const stream = await requestStream(platform, deviceId, signal);
  const graph = new Graph(stream);
  try {
    if (signal.aborted) throw cancelled();
    const context = platform.createContext();
    graph.context = context;
    const track = stream.getAudioTracks()[0];
    const rate = context.sampleRate;
    if (!track || !usableInput(rate, track.getSettings().channelCount)) throw new CaptureError('unusable', UNUSABLE_INPUT_TEXT);
    await context.audioWorklet.addModule(WORKLET_URL);
    if (signal.aborted) throw cancelled();
    const node = platform.createWorkletNode(context, 'pcm-mono');
    graph.node = node;
    graph.source = context.createMediaStreamSource(stream);
    graph.gain = context.createGain();
    graph.gain.gain.value = 0;
    graph.source.connect(node);
    node.connect(graph.gain);
    graph.gain.connect(context.destination);
    node.port.onmessage = (event: MessageEvent) => {
      if (event.data instanceof Float32Array) onBlock(event.data, rate);
    };
    if (context.state === 'suspended') await context.resume();
    if (signal.aborted) throw cancelled();
    return { graph, track };
  } catch (error) {
    graph.dispose();
    throw error;
  }
}

/** A running microphone capture; `stop` runs once and reports level 0. */
export class MicrophoneCapture {
  private graph: Graph | null = null;
  private stopped = false;
  private readonly abort = new AbortController();
  private readonly level: LevelThrottle;

  private constructor(
    private readonly platform: AudioPlatform,
    private readonly handlers: CaptureHandlers,
  ) {
    this.level = new LevelThrottle(handlers.onLevel);
  }

  /**
   * Opens the chosen device, else the default. Rejects with a CaptureError;
   * an abort while opening disposes what was built and rejects as cancelled.
   */
  static async open(
    deviceId: string | null,
    handlers: CaptureHandlers,
    signal: AbortSignal,
    platform: AudioPlatform = browserAudio,
  ): Promise<MicrophoneCapture> {
    const capture = new MicrophoneCapture(platform, handlers);
    const cancel = () => capture.abort.abort();
    signal.addEventListener('abort', cancel);
    if (signal.aborted) cancel();
    try {
      await capture.attach(deviceId);
      return capture;
    } catch (error) {
      capture.stop();
      throw error;
    } finally {
      signal.removeEventListener('abort', cancel);
    }
  }

  get running(): boolean {
    return !this.stopped;
  }

  private async attach(deviceId: string | null): Promise<void> {
    const { graph, track } = await buildGraph(this.platform, deviceId, this.abort.signal, (block, rate) => this.block(block, rate));
    if (this.stopped) {
      graph.dispose();
      throw cancelled();
    }
    this.graph = graph;
    track.addEventListener('ended', () => void this.trackEnded(graph, deviceId));
  }

  private block(block: Float32Array, rate: number): void {
    if (this.stopped) return;
    this.handlers.onChunk(resampleTo16k(block, rate));
    this.level.offer(blockLevel(block), this.platform.now());
  }

  private async trackEnded(graph: Graph, deviceId: string | null): Promise<void> {
    if (this.stopped || this.graph !== graph) return;
    graph.dispose();
    this.graph = null;
    if (!deviceId) {
      this.fail(new CaptureError('disconnected', DISCONNECTED_TEXT));
      return;
    }
    try {
      await this.attach(null);
    } catch (error) {
      this.fail(error instanceof CaptureError ? error : new CaptureError('unusable', UNUSABLE_INPUT_TEXT));
    }
  }

  private fail(error: CaptureError): void {
    if (this.stopped) return;
    this.stop();
    if (error.kind !== 'cancelled') this.handlers.onFailure(error);
  }

  stop(): void {
    if (this.stopped) return;
    this.stopped = true;
    this.abort.abort();
    this.graph?.dispose();
    this.graph = null;
    this.handlers.onLevel(0);
  }
}
