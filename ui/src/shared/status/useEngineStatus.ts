import { useIsFetching } from '@tanstack/react-query';
import { useMemo } from 'react';
import { NEWS_WIRE_KEY, PORTFOLIO_KEY } from '../../queries/keys';
import { useAppStore } from '../../store/app-store';
import { engineStatus, type EngineStatus } from './engine-status';

export function useEngineStatus(): EngineStatus {
  const conn = useAppStore((state) => state.conn);
  const coreState = useAppStore((state) => state.coreState);
  const researchSubject = useAppStore((state) => state.activeRun?.label ?? state.activeRun?.subject ?? null);
  const runWaiting = useAppStore((state) => state.runWaiting);
  const chatThinking = useAppStore((state) => state.chatThinking);
  const marketRun = useAppStore((state) => state.marketRun);
  const newsFetching = useIsFetching({ queryKey: NEWS_WIRE_KEY }) > 0;
  const portfolioFetching = useIsFetching({ queryKey: PORTFOLIO_KEY }) > 0;
  return useMemo(
    () =>
      engineStatus({ conn, coreState, researchSubject, runWaiting, chatThinking, newsFetching, portfolioFetching, marketRun }),
    [conn, coreState, researchSubject, runWaiting, chatThinking, newsFetching, portfolioFetching, marketRun],
  );
}
