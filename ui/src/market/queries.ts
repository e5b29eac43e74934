// The market-move queries: the state the tracker keeps fresh in the
// background, read by the screen and the toolbar, and the report per run.
import { keepPreviousData, useQuery, type QueryClient } from '@tanstack/react-query';
import { operations } from '../ops/operations';

export const MARKET_STATE_KEY = ['marketMove', 'state'] as const;
export const MARKET_REPORT_KEY = ['marketMove', 'report'] as const;
export const marketReportKey = (runId: string | number | null | undefined) => [...MARKET_REPORT_KEY, runId ?? null] as const;

export const IDLE_POLL_MS = 60_000;
export const RUN_POLL_SHOWN_MS = 2_000;
export const RUN_POLL_HIDDEN_MS = 5_000;

export function statePollMs(running: boolean, tabShown: boolean): number {
  if (!running) return IDLE_POLL_MS;
  return tabShown ? RUN_POLL_SHOWN_MS : RUN_POLL_HIDDEN_MS;
}

const fetchState = ({ signal }: { signal: AbortSignal }) => operations.marketMoveState(signal);

/** The tracker's query: it keeps refreshing with the window in the background, and focus does not refetch. */
export function useTrackedMarketState(enabled: boolean, tabShown: boolean) {
  return useQuery({
    queryKey: MARKET_STATE_KEY,
    queryFn: fetchState,
    enabled,
    staleTime: 1_000,
    refetchOnWindowFocus: false,
    refetchIntervalInBackground: true,
    refetchInterval: (query) => statePollMs(Boolean(query.state.data?.active_run), tabShown),
  });
}

/** The same state, read where the tracker already keeps it fresh. */
export function useMarketState() {
  return useQuery({ queryKey: MARKET_STATE_KEY, queryFn: fetchState, enabled: false });
}

/** One report per report run id, kept for good; the previous one shows while the next loads. */
export function useMarketReport(runId: string | number | null | undefined, enabled: boolean) {
  return useQuery({
    queryKey: marketReportKey(runId),
    queryFn: ({ signal }) => operations.marketMoveReport({}, signal),
    enabled,
    staleTime: Infinity,
    refetchOnWindowFocus: false,
    placeholderData: keepPreviousData,
  });
}

export function refetchMarketState(client: QueryClient): Promise<void> {
  return client.refetchQueries({ queryKey: MARKET_STATE_KEY });
}
