// One admitted research request at a time, raced against its own deadline and
// its cancel. Aborting the signal also makes the core-request client cancel
// the request on the host.
import { BridgeError } from '../../core/bridge-error';

export const ALREADY_ADMITTED = 'A request is already admitted.';
export const RESEARCH_CANCELLED = 'Research request cancelled.';
export const RESEARCH_DEADLINE = 'The research request reached its deadline. Refresh to see whether the core finished it.';

export class SingleFlightRunner {
  private admitted: AbortController | null = null;

  /** True while a request is admitted. */
  get busy(): boolean {
    return this.admitted !== null;
  }

  run<T>(task: (signal: AbortSignal) => Promise<T>, deadlineMs: number): Promise<T> {
    if (this.admitted) return Promise.reject(new Error(ALREADY_ADMITTED));
    const controller = new AbortController();
    this.admitted = controller;
    const { signal } = controller;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let onAbort: (() => void) | undefined;

    const work = Promise.resolve().then(() => {
      if (signal.aborted) throw new BridgeError('cancelled', RESEARCH_CANCELLED, null);
      return task(signal);
    });
    const guard = new Promise<never>((_, reject) => {
      onAbort = () => reject(new BridgeError('cancelled', RESEARCH_CANCELLED, null));
      signal.addEventListener('abort', onAbort, { once: true });
      timer = setTimeout(() => {
        reject(new BridgeError('timeout', RESEARCH_DEADLINE, null));
        controller.abort();
      }, deadlineMs);
    });
    // The loser of the race settles later; nobody waits for it.
    work.catch(() => undefined);
    guard.catch(() => undefined);

    return Promise.race([work, guard]).finally(() => {
      clearTimeout(timer);
      if (onAbort) signal.removeEventListener('abort', onAbort);
      if (this.admitted === controller) this.admitted = null;
    });
  }

  /** Fires the admitted request's signal; the slot is free at once, for a Start right after a Stop. */
  cancel(): void {
    const admitted = this.admitted;
    this.admitted = null;
    admitted?.abort();
  }
}
