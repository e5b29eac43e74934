// Request ids: one counter per page load, roughly microsecond timestamps.
// Each id is max(previous + 1, now in ms × 1000), so ids only ever rise,
// even when the clock is set back, and stay exact in a double.

export type Clock = () => number;

export function createRequestIdCounter(clock: Clock = Date.now): () => number {
  let previous = clock() * 1000;
  return () => {
    previous = Math.max(previous + 1, clock() * 1000);
    return previous;
  };
}

/** The page-wide counter shared by core requests and every command that carries a request id. */
export const nextRequestId = createRequestIdCounter();
