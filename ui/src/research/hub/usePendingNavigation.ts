// A navigation request left for the research tab (by the portfolio, for
// example): taken when the tab becomes active, or when it changes while the
// tab is active.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { appStore, useAppStore } from '../../store/app-store';
import { openDossierFlow } from '../flow/open-dossier-flow';
import { RESEARCH_KEY } from '../queries';

interface ResearchNavigation {
  screen: string;
  symbol?: string;
  exchange?: string;
}

function asNavigation(value: unknown): ResearchNavigation | null {
  if (typeof value !== 'object' || value === null) return null;
  const record = value as Record<string, unknown>;
  if (typeof record['screen'] !== 'string') return null;
  return {
    screen: record['screen'],
    ...(typeof record['symbol'] === 'string' ? { symbol: record['symbol'] } : {}),
    ...(typeof record['exchange'] === 'string' ? { exchange: record['exchange'] } : {}),
  };
}

export function usePendingNavigation(active: boolean): void {
  const queryClient = useQueryClient();
  const pending = useAppStore((state) => state.pendingNavigation);
  useEffect(() => {
    if (!active || pending === null) return;
    const request = asNavigation(appStore.getState().consumePendingNavigation());
    if (request?.screen !== 'research' || !request.symbol) return;
    const { symbol, exchange } = request;
    const generation = appStore.getState().sessionGeneration;
    appStore.getState().openResearchInRail(symbol);
    openDossierFlow(queryClient, symbol, exchange).then(
      (opened) => {
        if (appStore.getState().sessionGeneration !== generation) return;
        void queryClient.invalidateQueries({ queryKey: RESEARCH_KEY });
        if (opened.subject !== symbol) appStore.getState().openResearchInRail(opened.subject);
      },
      (error: unknown) => {
        if (appStore.getState().sessionGeneration !== generation) return;
        appStore.getState().setError(error instanceof Error ? error.message : String(error));
      },
    );
  }, [active, pending, queryClient]);
}
