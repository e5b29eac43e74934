import { afterEach, describe, expect, it, vi } from 'vitest';
import { BridgeError, type BridgeErrorKind } from '../core/bridge-error';
import { createQueryClient } from './query-client';

afterEach(() => vi.useRealTimers());

describe('query retries', () => {
  it.each<{ kind: BridgeErrorKind; attempts: number[] }>([
    { kind: 'busy', attempts: [0] },
    { kind: 'cancelled', attempts: [0] },
    { kind: 'transport', attempts: [0, 1000, 3000] },
  ])('$kind is tried at $attempts ms', async ({ kind, attempts }) => {
    vi.useFakeTimers();
    const client = createQueryClient();
    const seen: number[] = [];
    const start = Date.now();
    const pending = client
      .fetchQuery({
        queryKey: ['k', kind],
        queryFn: () => {
          seen.push(Date.now() - start);
          throw new BridgeError(kind, 'failed');
        },
        retry: client.getDefaultOptions().queries?.retry ?? false,
      })
      .catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await pending).toBeInstanceOf(BridgeError);
    expect(seen).toEqual(attempts);
  });

  it('counts data fresh for five seconds and never retries mutations', () => {
    const options = createQueryClient().getDefaultOptions();
    expect(options.queries?.staleTime).toBe(5000);
    expect(options.queries?.refetchOnWindowFocus).toBe(true);
    expect(options.mutations?.retry).toBe(false);
  });
});
