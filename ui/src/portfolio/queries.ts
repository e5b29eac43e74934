// The overview query the Portfolio tab polls; the palette and the research picker read the same key.
import { useQuery } from '@tanstack/react-query';
import { operations } from '../ops/operations';
import { PORTFOLIO_OVERVIEW_KEY } from '../queries/keys';
import { marketOpen } from './model';


export const OPEN_POLL_MS = 1_000;
export const CLOSED_POLL_MS = 30_000;

export function overviewPollMs(nowMs: number): number {
  return marketOpen(nowMs) ? OPEN_POLL_MS : CLOSED_POLL_MS;
}

/** Polled only while the tab is shown and the core connected; a blurred window keeps polling. */
export function useOverview(enabled: boolean) {
  return useQuery({
    queryKey: PORTFOLIO_OVERVIEW_KEY,
    queryFn: ({ signal }) => operations.portfolioOverview(signal),
    enabled,
    retry: 1,
    refetchInterval: () => overviewPollMs(Date.now()),
    refetchIntervalInBackground: true,
  });
}
