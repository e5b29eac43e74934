// When a snapshot goes to the host: after its inputs stayed unchanged for
// QUIET_MS, and never later than LONGEST_WAIT_MS after the first pending
// change. Without that bound a tab that polls prices every second would keep
// restarting the quiet timer and the tray would show an old day all day.

export const QUIET_MS = 2_000;
export const LONGEST_WAIT_MS = 10_000;

export interface MirrorSender {
  /** A new serialised snapshot; sends it later if it differs from the last one sent. */
  offer(text: string): void;
  /** Drops any pending send (the page goes away). */
  stop(): void;
}

export function createMirrorSender(send: (text: string) => void, now: () => number = Date.now): MirrorSender {
  let lastSent: string | null = null;
  let pending: string | null = null;
  let firstPendingAt = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const clear = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
  const fire = () => {
    timer = undefined;
    if (pending === null) return;
    lastSent = pending;
    pending = null;
    send(lastSent);
  };

  return {
    offer(text) {
      if (text === lastSent) {
        // Back to what the host already has: nothing to send.
        pending = null;
        clear();
        return;
      }
      if (pending === null) firstPendingAt = now();
      pending = text;
      clear();
      const latest = firstPendingAt + LONGEST_WAIT_MS - now();
      if (latest <= 0) fire();
      else timer = setTimeout(fire, Math.min(QUIET_MS, latest));
    },
    stop() {
      pending = null;
      clear();
    },
  };
}
