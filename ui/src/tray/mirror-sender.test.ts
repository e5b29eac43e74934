import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMirrorSender } from './mirror-sender';

let sent: { at: number; text: string }[];
let start: number;

beforeEach(() => {
  vi.useFakeTimers();
  start = Date.now();
  sent = [];
});
afterEach(() => vi.useRealTimers());

const sender = () => createMirrorSender((text) => sent.push({ at: Date.now() - start, text }));

describe('when the tray mirror goes out', () => {
  it('sends the first snapshot 2,000 ms after start', () => {
    sender().offer('A');
    vi.advanceTimersByTime(1_999);
    expect(sent).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(sent).toEqual([{ at: 2_000, text: 'A' }]);
  });

  it('sends ten quick changes once, 2,000 ms after the last', () => {
    const feeder = sender();
    for (let change = 0; change < 10; change++) {
      feeder.offer(`S${change}`);
      vi.advanceTimersByTime(150);
    }
    // The last change came at 1,350 ms.
    vi.advanceTimersByTime(10_000);
    expect(sent).toEqual([{ at: 3_350, text: 'S9' }]);
  });

  it('sends nothing when a change goes back to what was sent', () => {
    const feeder = sender();
    feeder.offer('A');
    vi.advanceTimersByTime(2_000);
    feeder.offer('B');
    vi.advanceTimersByTime(500);
    feeder.offer('A');
    vi.advanceTimersByTime(20_000);
    expect(sent.map((s) => s.text)).toEqual(['A']);
  });

  it('sends a change every second at the latest 10,000 ms after the first pending one', () => {
    const feeder = sender();
    let tick = 0;
    feeder.offer(`P${tick}`);
    const poll = setInterval(() => feeder.offer(`P${++tick}`), 1_000);
    vi.advanceTimersByTime(15_000);
    clearInterval(poll);
    expect(sent[0]?.at).toBe(10_000);
    // The next bound counts from the first change after that send.
    vi.advanceTimersByTime(0);
    expect(sent).toHaveLength(1);
    vi.advanceTimersByTime(5_000);
    expect(sent.map((s) => s.at)).toEqual([10_000, 17_000]);
  });

  it('drops a pending send when stopped', () => {
    const feeder = sender();
    feeder.offer('A');
    feeder.stop();
    vi.advanceTimersByTime(5_000);
    expect(sent).toEqual([]);
  });
});
