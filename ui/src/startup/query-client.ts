import { focusManager, QueryClient } from '@tanstack/react-query';
import { BridgeError } from '../core/bridge-error';

/**
 * A failed query is retried at most twice, after 1 s and then 2 s, unless the
 * core said it is busy, or the request was cancelled: a cancel-all ends a
 * session generation, and re-sending would carry the old request into the new one.
 */
export function shouldRetry(failureCount: number, error: unknown): boolean {
  if (error instanceof BridgeError && (error.kind === 'busy' || error.kind === 'cancelled')) return false;
  return failureCount < 2;
}

export const retryDelay = (failureCount: number): number => Math.min(1000 * 2 ** failureCount, 30_000);

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { staleTime: 5_000, retry: shouldRetry, retryDelay, refetchOnWindowFocus: true },
      mutations: { retry: false },
    },
  });
}

let focusInstalled = false;

/**
 * The query library watches only page visibility; the window regaining the
 * focus counts too, so a window brought back from behind another refetches.
 */
export function installWindowFocus(): void {
  if (focusInstalled) return;
  focusInstalled = true;
  focusManager.setEventListener((setFocused) => {
    const onVisibility = () => setFocused(document.visibilityState !== 'hidden');
    const onFocus = () => setFocused(true);
    const onBlur = () => setFocused(false);
    document.addEventListener('visibilitychange', onVisibility);
    window.addEventListener('focus', onFocus);
    window.addEventListener('blur', onBlur);
    return () => {
      document.removeEventListener('visibilitychange', onVisibility);
      window.removeEventListener('focus', onFocus);
      window.removeEventListener('blur', onBlur);
    };
  });
}
