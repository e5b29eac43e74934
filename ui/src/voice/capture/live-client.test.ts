import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LiveClient, type LiveAnswer, type LiveFrame } from './live-client';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function rig(answers: Array<LiveAnswer | 'hold' | Error> = []) {
  const frames: LiveFrame[] = [];
  const releases: Array<(answer: LiveAnswer) => void> = [];
  const log: string[] = [];
  let accepting = true;
  const client = new LiveClient({
    sessionId: 's-1',
    send: (frame) => {
      frames.push(frame);
      const next = answers.shift() ?? { ok: true };
      if (next === 'hold') return new Promise<LiveAnswer>((resolve) => releases.push(resolve));
      return next instanceof Error ? Promise.reject(next) : Promise.resolve(next);
    },
    accepting: () => accepting,
    onPartial: (text) => void log.push(`partial ${text}`),
    onCommit: (text) => void log.push(`commit ${text}`),
    onError: (code) => void log.push(`error ${code}`),
  });
  return { client, frames, releases, log, setAccepting: (value: boolean) => (accepting = value) };
}
const samples = (n: number) => new Int16Array(n).fill(7);
const bytes = (frame: LiveFrame | undefined) => Buffer.from(frame?.pcm ?? '', 'base64').length;

describe('the live client', () => {
  it('opens with an empty frame and reports a refused start', async () => {
    const ok = rig();
    expect(await ok.client.start()).toBe(true);
    expect(ok.frames).toEqual([{ session_id: 's-1', pcm: '', sample_rate: 16000, channels: 1, end: false }]);

    const refused = rig([{ ok: false, reason: 'connect_failed' }]);
    expect(await refused.client.start()).toBe(false);
    const silent = rig([{ ok: false }]);
    expect(await silent.client.start()).toBe(false);
    const broken = rig([new Error('offline')]);
    expect(await broken.client.start()).toBe(false);
    expect([refused.log, silent.log, broken.log]).toEqual([['error connect_failed'], ['error live_unavailable'], ['error live_unavailable']]);
  });

  it('sends nothing for 1,599 samples and one frame at 1,600', async () => {
    const { client, frames } = rig();
    client.push(samples(1_599));
    await vi.advanceTimersByTimeAsync(0);
    expect(frames).toHaveLength(0);
    client.push(samples(1));
    await vi.advanceTimersByTimeAsync(0);
    expect(frames).toHaveLength(1);
    expect(bytes(frames[0])).toBe(3_200);
  });

  it('never has two frames in flight and keeps their order', async () => {
    const { client, frames, releases } = rig(['hold', 'hold']);
    client.push(samples(1_600));
    client.push(samples(1_700));
    client.push(samples(1_800));
    await vi.advanceTimersByTimeAsync(0);
    expect(frames).toHaveLength(1);
    releases[0]?.({ ok: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(frames).toHaveLength(2);
    releases[1]?.({ ok: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(frames.map(bytes)).toEqual([3_200, 3_400, 3_600]);
  });

  it('commits a partial after 1,200 ms of nothing and ignores the same text committed again', async () => {
    const { client, log } = rig([{ ok: true, events: [{ type: 'partial', text: 'what is' }] }, { ok: true, events: [{ type: 'committed', text: 'what is' }] }]);
    client.push(samples(1_600));
    await vi.advanceTimersByTimeAsync(1_199);
    expect(log).toEqual(['partial what is']);
    await vi.advanceTimersByTimeAsync(1);
    expect(log).toEqual(['partial what is', 'commit what is']);
    client.push(samples(1_600));
    await vi.advanceTimersByTimeAsync(2_000);
    expect(log).toEqual(['partial what is', 'commit what is']);
  });

  it('ignores transcripts while the panel does not take speech', async () => {
    const r = rig([{ ok: true, events: [{ type: 'committed', text: 'hello' }] }]);
    r.setAccepting(false);
    r.client.push(samples(1_600));
    await vi.advanceTimersByTimeAsync(0);
    expect(r.log).toEqual([]);
  });

  it('ends on a live error code, an error event or a failed send', async () => {
    const coded = rig([{ ok: false, reason: 'session_limit' }]);
    coded.client.push(samples(1_600));
    const evented = rig([{ ok: true, events: [{ type: 'error' }] }]);
    evented.client.push(samples(1_600));
    const thrown = rig([new Error('down')]);
    thrown.client.push(samples(1_600));
    const other = rig([{ ok: false, reason: 'busy' }]);
    other.client.push(samples(1_600));
    await vi.advanceTimersByTimeAsync(0);
    expect([coded.log, evented.log, thrown.log, other.log]).toEqual([['error session_limit'], ['error live_unavailable'], ['error live_unavailable'], []]);
    coded.client.push(samples(1_600));
    await vi.advanceTimersByTimeAsync(0);
    expect(coded.frames).toHaveLength(1);
  });

  it('stops once, sending the rest with end true', async () => {
    const { client, frames } = rig();
    client.push(samples(900));
    client.stop();
    client.stop();
    client.push(samples(1_600));
    await vi.advanceTimersByTimeAsync(0);
    expect(frames).toHaveLength(1);
    expect(frames[0]?.end).toBe(true);
    expect(bytes(frames[0])).toBe(1_800);
    const empty = rig();
    empty.client.stop();
    expect(empty.frames[0]).toMatchObject({ pcm: '', end: true });
  });

  it('sends the end only once the frame in flight is answered', async () => {
    const { client, frames, releases } = rig(['hold']);
    client.push(samples(1_600));
    client.push(samples(400));
    await vi.advanceTimersByTimeAsync(0);
    client.stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(frames).toHaveLength(1);
    releases[0]?.({ ok: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(frames.map((frame) => [bytes(frame), frame.end])).toEqual([
      [3_200, false],
      [800, true],
    ]);
  });
});
