import { describe, expect, it, vi } from 'vitest';
import { CaptureError, MicrophoneCapture, type AudioPlatform, type CaptureHandlers } from './microphone';

class FakeTrack extends EventTarget {
  stopped = 0;
  constructor(readonly channelCount: number | undefined) {
    super();
  }
  stop() {
    this.stopped += 1;
  }
  getSettings() {
    return this.channelCount === undefined ? {} : { channelCount: this.channelCount };
  }
  unplug() {
    this.dispatchEvent(new Event('ended'));
  }
}

class FakeNode {
  connected: unknown[] = [];
  disconnected = 0;
  gain = { value: 1 };
  port = { onmessage: null as ((event: MessageEvent) => void) | null, closed: 0, close: () => (this.port.closed += 1) };
  connect(to: unknown) {
    this.connected.push(to);
  }
  disconnect() {
    this.disconnected += 1;
  }
  post(block: Float32Array) {
    this.port.onmessage?.({ data: block } as MessageEvent);
  }
}

class FakeContext {
  state = 'suspended';
  closed = 0;
  destination = { name: 'output' };
  modules: string[] = [];
  gainNode = new FakeNode();
  sourceNode = new FakeNode();
  constructor(
    readonly sampleRate: number,
    private readonly loading: Promise<void>,
  ) {}
  audioWorklet = { addModule: async (url: string) => { this.modules.push(url); await this.loading; } };
  createMediaStreamSource() {
    return this.sourceNode;
  }
  createGain() {
    return this.gainNode;
  }
  async resume() {
    this.state = 'running';
  }
  async close() {
    this.state = 'closed';
    this.closed += 1;
  }
}

interface Device {
  id: string;
  channels?: number;
}

function rig(options: { devices?: Device[]; rate?: number; refuse?: boolean; loading?: Promise<void> } = {}) {
  const devices = options.devices ?? [{ id: 'default', channels: 2 }];
  const asked: unknown[] = [];
  const tracks: FakeTrack[] = [];
  const contexts: FakeContext[] = [];
  const nodes: FakeNode[] = [];
  let now = 0;
  const platform: AudioPlatform = {
    getUserMedia: async (constraints) => {
      asked.push(constraints.audio);
      if (options.refuse) throw new DOMException('denied', 'NotAllowedError');
      const audio = constraints.audio as true | { deviceId: { exact: string } };
      const device = audio === true ? devices[0] : devices.find((d) => d.id === audio.deviceId.exact);
      if (!device) throw new DOMException('no such device', 'OverconstrainedError');
      const track = new FakeTrack(device.channels);
      tracks.push(track);
      return { getTracks: () => [track], getAudioTracks: () => [track] } as unknown as MediaStream;
    },
    createContext: () => {
      const context = new FakeContext(options.rate ?? 48_000, options.loading ?? Promise.resolve());
      contexts.push(context);
      return context as unknown as AudioContext;
    },
    createWorkletNode: () => {
      const node = new FakeNode();
      nodes.push(node);
      return node as unknown as AudioWorkletNode;
    },
    now: () => now,
  };
  const chunks: Int16Array[] = [];
  const levels: number[] = [];
  const failures: CaptureError[] = [];
  const handlers: CaptureHandlers = {
    onChunk: (c) => chunks.push(c),
    onLevel: (l) => levels.push(l),
    onFailure: (e) => failures.push(e),
  };
  return { platform, handlers, asked, tracks, contexts, nodes, chunks, levels, failures, tick: (ms: number) => (now += ms) };
}

const block = (value: number) => new Float32Array(2048).fill(value);
const open = (r: ReturnType<typeof rig>, deviceId: string | null, signal = new AbortController().signal) =>
  MicrophoneCapture.open(deviceId, r.handlers, signal, r.platform);

describe('opening the microphone', () => {
  it('asks for the chosen device exactly and builds a silent graph that yields 683-sample chunks at 48 kHz', async () => {
    const r = rig({ devices: [{ id: 'default', channels: 1 }, { id: 'usb', channels: 2 }] });
    await open(r, 'usb');
    expect(r.asked).toEqual([{ deviceId: { exact: 'usb' } }]);
    const [context] = r.contexts;
    expect(context?.modules).toEqual(['/pcm-worklet.js']);
    expect(context?.state).toBe('running');
    const node = r.nodes[0] as FakeNode;
    expect(context?.sourceNode.connected).toEqual([node]);
    expect(node.connected).toEqual([context?.gainNode]);
    expect(context?.gainNode.gain.value).toBe(0);
    expect(context?.gainNode.connected).toEqual([context?.destination]);
    node.post(block(0.25));
    expect(r.chunks).toHaveLength(1);
    expect(r.chunks[0]).toHaveLength(683);
    expect(r.chunks[0]?.[0]).toBe(Math.trunc(0.25 * 32_767));
  });

  it('reports the level at most every 80 ms', async () => {
    const r = rig();
    await open(r, null);
    const node = r.nodes[0] as FakeNode;
    for (let i = 0; i < 5; i += 1) {
      node.post(block(0.1));
      r.tick(43);
    }
    expect(r.chunks).toHaveLength(5);
    expect(r.levels.map((l) => l.toFixed(2))).toEqual(['0.40', '0.40', '0.40']);
  });

  it('tells a refusal apart and does not retry it', async () => {
    const r = rig({ refuse: true });
    await expect(open(r, 'usb')).rejects.toMatchObject({ kind: 'refused', message: 'Microphone access is off. Typed voice still works.' });
    expect(r.asked).toHaveLength(1);
  });

  it('falls back to the default input when the chosen one is gone', async () => {
    const r = rig();
    await open(r, 'gone');
    expect(r.asked).toEqual([{ deviceId: { exact: 'gone' } }, true]);
    expect(r.contexts).toHaveLength(1);
  });

  it.each([
    [4_000, 1],
    [200_000, 1],
    [48_000, 9],
  ])('refuses a %i Hz input with %i channels and releases it', async (rate, channels) => {
    const r = rig({ rate, devices: [{ id: 'default', channels }] });
    await expect(open(r, null)).rejects.toMatchObject({ kind: 'unusable', message: 'No usable microphone input.' });
    expect(r.tracks[0]?.stopped).toBe(1);
    expect(r.contexts[0]?.closed).toBe(1);
    expect(r.levels).toEqual([0]);
  });

  it('accepts a track that does not report its channels', async () => {
    const r = rig({ devices: [{ id: 'default' }] });
    await expect(open(r, null)).resolves.toBeInstanceOf(MicrophoneCapture);
  });

  it('disposes what it built when cancelled while the worklet loads', async () => {
    let loaded = () => {};
    const r = rig({ loading: new Promise<void>((resolve) => (loaded = resolve)) });
    const controller = new AbortController();
    const opening = open(r, null, controller.signal);
    await vi.waitFor(() => expect(r.contexts[0]?.modules).toHaveLength(1));
    controller.abort();
    loaded();
    await expect(opening).rejects.toMatchObject({ kind: 'cancelled' });
    expect(r.nodes).toHaveLength(0);
    expect(r.tracks[0]?.stopped).toBe(1);
    expect(r.contexts[0]?.closed).toBe(1);
  });
});

describe('a running capture', () => {
  it('reopens the default input when the chosen microphone is unplugged', async () => {
    const r = rig({ devices: [{ id: 'default', channels: 1 }, { id: 'usb', channels: 2 }] });
    const capture = await open(r, 'usb');
    r.tracks[0]?.unplug();
    await vi.waitFor(() => expect(r.nodes).toHaveLength(2));
    expect(r.asked).toEqual([{ deviceId: { exact: 'usb' } }, true]);
    expect(r.contexts[0]?.closed).toBe(1);
    expect(r.failures).toEqual([]);
    expect(capture.running).toBe(true);
    (r.nodes[0] as FakeNode).post(block(0.5));
    (r.nodes[1] as FakeNode).post(block(0.5));
    expect(r.chunks).toHaveLength(1);
  });

  it('stops and reports a lost default input', async () => {
    const r = rig();
    const capture = await open(r, null);
    r.tracks[0]?.unplug();
    await vi.waitFor(() => expect(r.failures).toHaveLength(1));
    expect(r.failures[0]).toMatchObject({ kind: 'disconnected', message: 'The microphone disconnected. Choose an available input and try again.' });
    expect(capture.running).toBe(false);
    expect(r.levels).toEqual([0]);
  });

  it('stops once: tracks, port, nodes and context released, level 0 reported', async () => {
    const r = rig();
    const capture = await open(r, null);
    capture.stop();
    capture.stop();
    const node = r.nodes[0] as FakeNode;
    expect(r.tracks[0]?.stopped).toBe(1);
    expect(node.port.onmessage).toBeNull();
    expect(node.port.closed).toBe(1);
    expect([r.contexts[0]?.sourceNode.disconnected, node.disconnected, r.contexts[0]?.gainNode.disconnected]).toEqual([1, 1, 1]);
    expect(r.contexts[0]?.closed).toBe(1);
    expect(r.levels).toEqual([0]);
    r.tracks[0]?.unplug();
    expect(r.failures).toEqual([]);
  });
});
