import { describe, expect, it } from 'vitest';
import { IDLE_POLL_MS, RUN_POLL_HIDDEN_MS, RUN_POLL_SHOWN_MS, statePollMs } from './queries';

describe('how often the market state is asked', () => {
  it.each([
    [false, false, IDLE_POLL_MS],
    [false, true, IDLE_POLL_MS],
    [true, true, RUN_POLL_SHOWN_MS],
    [true, false, RUN_POLL_HIDDEN_MS],
  ])('running %s, tab shown %s → %i ms', (running, shown, ms) => {
    expect(statePollMs(running, shown)).toBe(ms);
  });

  it('uses the intervals the tab and the background need', () => {
    expect([IDLE_POLL_MS, RUN_POLL_SHOWN_MS, RUN_POLL_HIDDEN_MS]).toEqual([60_000, 2_000, 5_000]);
  });
});
