// Keeps the host's tray mirror in step with this window: the core's
// connection, the sign-in, the portfolio's day and the running research.
// It lives beside the application root for the whole page, in every phase.
import { useQuery } from '@tanstack/react-query';
import { useEffect, useMemo, useState } from 'react';
import { commands } from '../bridge/commands';
import { operations } from '../ops/operations';
import { PORTFOLIO_OVERVIEW_KEY } from '../queries/keys';
import { useAppStore } from '../store/app-store';
import { buildSnapshot, isSignedInPhase } from './mirror';
import { createMirrorSender } from './mirror-sender';

export function MirrorFeeder() {
  const conn = useAppStore((state) => state.conn);
  const coreState = useAppStore((state) => state.coreState);
  const phase = useAppStore((state) => state.phase);
  const run = useAppStore((state) => state.activeRun);
  const overview = useQuery({
    queryKey: PORTFOLIO_OVERVIEW_KEY,
    queryFn: ({ signal }) => operations.portfolioOverview(signal),
    enabled: conn === 'connected' && isSignedInPhase(phase),
  });
  const [sender] = useState(() =>
    createMirrorSender((text) => {
      commands.trayMirrorSet(JSON.parse(text) as unknown).catch(() => undefined);
    }),
  );
  useEffect(() => () => sender.stop(), [sender]);

  const text = useMemo(
    () =>
      JSON.stringify(
        buildSnapshot({
          conn,
          coreState,
          phase,
          run: run ? { subject: run.subject, label: run.label, turns: run.turns } : null,
          overview: overview.data,
        }),
      ),
    [conn, coreState, phase, run, overview.data],
  );
  useEffect(() => sender.offer(text), [sender, text]);
  return null;
}
