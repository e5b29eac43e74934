import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureUtterance, cleanTranscript, ListeningLoop, transcribeUtterance, type OpenCapture } from './listen';
import { CaptureError } from './microphone';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function fakeMic(options: { refuse?: boolean } = {}) {
  const state: { opened: number; stopped: number; push: (chunk: Int16Array) => void; fail: (error: CaptureError) => void } = {
    opened: 0,
    stopped: 0,
    push: (chunk: Int16Array) => void chunk,
    fail: (error: CaptureError) => void error,
  };
  const open: OpenCapture = async (onChunk, onFailure) => {
    state.opened += 1;
    if (options.refuse) throw new CaptureError('refused', 'Microphone access is off. Typed voice still works.');
    state.push = onChunk;
    state.fail = onFailure;
    return { stop: () => (state.stopped += 1) };
  };
  return { state, open };
}
const loud = () => new Int16Array(400).fill(1_000);
const quiet = () => new Int16Array(400);

describe('capturing one utterance', () => {
  it('gives nothing after 20 s without speech and stops the microphone', async () => {
    const mic = fakeMic();
    let result: Int16Array | null = null;
    void captureUtterance(mic.open, new AbortController().signal).then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(0);
    for (let i = 0; i < 100; i += 1) mic.state.push(quiet());
    await vi.advanceTimersByTimeAsync(19_999);
    expect(result).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(result).toHaveLength(0);
    expect(mic.state.stopped).toBe(1);
  });

  it('ends after 1.2 s of quiet following speech', async () => {
    const mic = fakeMic();
    const capturing = captureUtterance(mic.open, new AbortController().signal);
    await vi.advanceTimersByTimeAsync(0);
    for (let i = 0; i < 5; i += 1) mic.state.push(loud());
    for (let i = 0; i < 48; i += 1) mic.state.push(quiet());
    await expect(capturing).resolves.toHaveLength(53 * 400);
    expect(mic.state.stopped).toBe(1);
  });

  it('keeps listening past 20 s once speech is heard, until the 60 s timer', async () => {
    const mic = fakeMic();
    let result: Int16Array | null = null;
    void captureUtterance(mic.open, new AbortController().signal).then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(0);
    mic.state.push(loud());
    await vi.advanceTimersByTimeAsync(59_999);
    expect(result).toBeNull();
    mic.state.push(loud());
    await vi.advanceTimersByTimeAsync(1);
    expect(result).toHaveLength(800);
  });

  it('rejects as cancelled when aborted, and with the failure when the microphone fails', async () => {
    const mic = fakeMic();
    const controller = new AbortController();
    const cancelled = captureUtterance(mic.open, controller.signal);
    await vi.advanceTimersByTimeAsync(0);
    controller.abort();
    await expect(cancelled).rejects.toMatchObject({ kind: 'cancelled' });
    expect(mic.state.stopped).toBe(1);

    const failing = captureUtterance(mic.open, new AbortController().signal);
    await vi.advanceTimersByTimeAsync(0);
    mic.state.fail(new CaptureError('disconnected', 'gone'));
    await expect(failing).rejects.toMatchObject({ kind: 'disconnected' });

    await expect(captureUtterance(fakeMic({ refuse: true }).open, new AbortController().signal)).rejects.toMatchObject({ kind: 'refused' });
  });
});

describe('local transcription', () => {
  it('sends Base64 PCM with the contextual strings and flags the call', async () => {
    const flags: boolean[] = [];
    const transcribe = vi.fn(async () => '  what moved TCS  ');
    const text = await transcribeUtterance(Int16Array.from([1, -1, 256]), ['TCS'], transcribe, (f) => flags.push(f), new AbortController().signal);
    expect(text).toBe('what moved TCS');
    expect(transcribe).toHaveBeenCalledWith('AQD//wAB', ['TCS']);
    expect(flags).toEqual([true, false]);
  });

  it('skips the host for empty audio and drops the answer of a cancelled capture', async () => {
    const transcribe = vi.fn(async () => 'late');
    expect(await transcribeUtterance(new Int16Array(0), [], transcribe, () => {}, new AbortController().signal)).toBe('');
    expect(transcribe).not.toHaveBeenCalled();
    const controller = new AbortController();
    const pending = transcribeUtterance(new Int16Array(4), [], async () => {
      controller.abort();
      return 'late';
    }, () => {}, controller.signal);
    expect(await pending).toBe('');
  });

  it('cuts a transcript to 2,000 scalar values', () => {
    expect(cleanTranscript(` ${'\u{1F600}'.repeat(2_001)} `)).toBe('\u{1F600}'.repeat(2_000));
    expect(cleanTranscript('a\uD800')).toBe('a\uFFFD');
  });
});

describe('the listening loop', () => {
  function loop(answers: Array<string | Error | 'hold'>) {
    const log: string[] = [];
    const signals: AbortSignal[] = [];
    const deps = {
      listenOnce: (signal: AbortSignal) => {
        signals.push(signal);
        log.push('listen');
        const next = answers.shift() ?? 'hold';
        if (next === 'hold') {
          return new Promise<string>((_resolve, reject) =>
            signal.addEventListener('abort', () => reject(new CaptureError('cancelled', 'closed'))),
          );
        }
        return next instanceof Error ? Promise.reject(next) : Promise.resolve(next);
      },
      onTranscript: (text: string) => void log.push(`turn ${text}`),
      onListening: (active: boolean) => void log.push(active ? 'on' : 'off'),
      onFailure: (error: unknown) => void log.push(`failed ${(error as Error).message}`),
      speechStop: () => void log.push('speech_stop'),
    };
    return { loop: new ListeningLoop(deps), log, signals };
  }

  it('waits 250 ms between empty captures and hands a transcript on', async () => {
    const { loop: l, log } = loop(['', 'open portfolio']);
    l.resume();
    await vi.advanceTimersByTimeAsync(249);
    expect(log).toEqual(['on', 'listen', 'off']);
    await vi.advanceTimersByTimeAsync(1);
    expect(log).toEqual(['on', 'listen', 'off', 'on', 'listen', 'off', 'turn open portfolio', 'on', 'listen']);
  });

  it('pausing cuts the wait short and starts nothing new', async () => {
    const { loop: l, log } = loop(['']);
    l.resume();
    await vi.advanceTimersByTimeAsync(10);
    await l.pause();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(log.filter((e) => e === 'listen')).toHaveLength(1);
  });

  it('pausing a capture cancels it and stops local speech; resuming listens again', async () => {
    const { loop: l, log, signals } = loop(['hold', 'hold']);
    l.resume();
    await vi.advanceTimersByTimeAsync(0);
    await l.pause();
    expect(signals[0]?.aborted).toBe(true);
    expect(log).toEqual(['on', 'listen', 'speech_stop', 'off', 'off']);
    l.resume();
    await vi.advanceTimersByTimeAsync(0);
    expect(log.filter((e) => e === 'listen')).toHaveLength(2);
  });

  it('a failure stops wanting; a closed loop ignores resume', async () => {
    const { loop: l, log } = loop([new CaptureError('refused', 'Microphone access is off. Typed voice still works.')]);
    l.resume();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(log).toEqual(['on', 'listen', 'off', 'failed Microphone access is off. Typed voice still works.']);
    expect(l.listeningWanted).toBe(false);
    await l.close();
    l.resume();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(log.filter((e) => e === 'listen')).toHaveLength(1);
  });
});
