// The wire's queries: the feed state, the selected market's wire, and the
// manual gather that fetches into the same key.
import { useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../bridge/error-text';
import { operations } from '../ops/operations';
import { NEWS_STATE_KEY, NEWS_WIRE_KEY } from '../queries/keys';
import type { NewsMarket } from '../store/surfaces';

export const NEWS_STATE_FRESH_MS = 30_000;
export const NEWS_STATE_POLL_MS = 60_000;
export const WIRE_POLL_MS = 30_000;

export const wireKey = (market: NewsMarket) => [...NEWS_WIRE_KEY, market] as const;

/** Whether the document is visible; the window hidden or minimised stops the wire's clock. */
export function useDocumentVisible(): boolean {
  const [visible, setVisible] = useState(() => document.visibilityState === 'visible');
  useEffect(() => {
    const update = () => setVisible(document.visibilityState === 'visible');
    document.addEventListener('visibilitychange', update);
    return () => document.removeEventListener('visibilitychange', update);
  }, []);
  return visible;
}

export function useNewsState(active: boolean) {
  return useQuery({
    queryKey: NEWS_STATE_KEY,
    queryFn: ({ signal }) => operations.newsState(signal),
    enabled: active,
    staleTime: NEWS_STATE_FRESH_MS,
    refetchInterval: active ? NEWS_STATE_POLL_MS : false,
  });
}

/** The automatic gather: silent, never retried, every 30 s while shown, visible and connected. */
export function useWire(market: NewsMarket, active: boolean, visible: boolean) {
  return useQuery({
    queryKey: wireKey(market),
    queryFn: () => operations.newsGather(market, { silent: true }),
    enabled: active,
    retry: false,
    staleTime: WIRE_POLL_MS,
    refetchInterval: active && visible ? WIRE_POLL_MS : false,
    // A blurred but visible window keeps its clock; the visibility hook decides.
    refetchIntervalInBackground: true,
  });
}

/** Another market's cached wire, read without fetching (its chip's freshness dot). */
export function useCachedWire(market: NewsMarket) {
  return useQuery({
    queryKey: wireKey(market),
    queryFn: () => operations.newsGather(market, { silent: true }),
    enabled: false,
  });
}

export function isGathering(client: QueryClient, market: NewsMarket): boolean {
  return client.isFetching({ queryKey: wireKey(market), exact: true }) > 0;
}

/**
 * Manual gathers: never two at once, never while disconnected or while the
 * wire already loads; a failure's text is kept per market until the next try.
 */
export function useManualGather(market: NewsMarket, connected: boolean) {
  const client = useQueryClient();
  const [errors, setErrors] = useState<Partial<Record<NewsMarket, string>>>({});
  const [running, setRunning] = useState(false);
  const runningRef = useRef(false);

  const gather = useCallback(async () => {
    if (!connected || runningRef.current || isGathering(client, market)) return;
    runningRef.current = true;
    setRunning(true);
    setErrors((old) => ({ ...old, [market]: '' }));
    try {
      await client.fetchQuery({
        queryKey: wireKey(market),
        queryFn: () => operations.newsGather(market, { silent: false }),
        retry: false,
        staleTime: 0,
      });
    } catch (failure) {
      setErrors((old) => ({ ...old, [market]: errorText(failure) }));
    }
    try {
      await client.refetchQueries({ queryKey: NEWS_STATE_KEY });
    } finally {
      runningRef.current = false;
      setRunning(false);
    }
  }, [client, connected, market]);

  return { gather, running, error: errors[market] || null };
}
