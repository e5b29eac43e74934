import { useMemo } from 'react';
import { useAppStore } from '../store/app-store';
import type { SettingsPane } from '../store/surfaces';
import { accountState, paneBadges, type AccountState, type PaneBadge } from './badges';
import { useAuthFacts, useEngineState, usePluginsList } from './queries';

export function useAccountState(): AccountState {
  const auth = useAuthFacts();
  const hasSession = useAppStore((state) => state.session !== null);
  const signingOut = useAppStore((state) => state.signingOut);
  return accountState(auth.data?.signoutPending === true, hasSession, signingOut);
}

export function usePaneBadges(): Readonly<Record<SettingsPane, PaneBadge | null>> {
  const account = useAccountState();
  const engine = useEngineState();
  const plugins = usePluginsList();
  const conn = useAppStore((state) => state.conn);
  const coreState = useAppStore((state) => state.coreState);
  const connected = conn === 'connected';
  const llm = connected ? engine.data?.llm : undefined;
  const list = connected ? plugins.data?.plugins : undefined;
  return useMemo(() => paneBadges({ account, llm, plugins: list, conn, coreState }), [account, llm, list, conn, coreState]);
}
