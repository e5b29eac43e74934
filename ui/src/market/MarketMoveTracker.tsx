// Follows the daily market-move report for the whole life of the shell,
// whether or not the Market tab shows: the run in progress and its outcome,
// a new report, the unlock after the close, and the automatic run the core
// says is due. It draws nothing.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useRef } from 'react';
import { operations } from '../ops/operations';
import { appStore, useAppStore } from '../store/app-store';
import { announce } from '../ui/announce';
import { coreNow, shortSessionDate, type MarketState } from './model';
import { MARKET_REPORT_KEY, refetchMarketState, useTrackedMarketState } from './queries';

export const UNLOCK_REFETCH_DELAY_S = 5;
export const DUE_CHECK_DELAY_MS = 250;

interface Memory {
  seen: boolean;
  runId: string | null;
  reportRunId: string | null;
  phase: string | null;
  fired: Set<string>;
}

export function MarketMoveTracker() {
  const conn = useAppStore((state) => state.conn);
  const phase = useAppStore((state) => state.phase);
  const selection = useAppStore((state) => state.selection);
  const client = useQueryClient();
  const query = useTrackedMarketState(conn === 'connected' && phase === 'shell', selection === 'market');
  const memory = useRef<Memory>({ seen: false, runId: null, reportRunId: null, phase: null, fired: new Set() });
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const state = query.data;
  const receivedAt = query.dataUpdatedAt;
  const latest = useRef<{ state: MarketState | undefined; receivedAt: number }>({ state, receivedAt });
  latest.current = { state, receivedAt };

  const tryDueRun = useCallback(() => {
    const { state: current, receivedAt: at } = latest.current;
    const due = current?.due;
    if (!current || !due || current.active_run) return;
    const key = `${due.trigger}@${due.at}`;
    if (memory.current.fired.has(key)) return;
    if (coreNow(current.now_ts, at, Date.now()) < due.at) return;
    memory.current.fired.add(key);
    operations
      .marketMoveRun(due.trigger)
      .catch(() => undefined)
      .finally(() => {
        if (live.current) void refetchMarketState(client);
      });
  }, [client]);

  // Each answer: follow the run, notice a new report and the unlock.
  useEffect(() => {
    if (!state) return;
    const m = memory.current;
    const store = appStore.getState();
    const first = !m.seen;
    m.seen = true;

    const run = state.active_run;
    const runId = run ? String(run.id) : null;
    if (run && runId !== m.runId) {
      if (!first) {
        store.setMarketOutcome(null);
        announce(`Reading today's market${run.trigger.startsWith('auto_') ? ', automatically' : ''}.`);
      }
      store.setMarketRun({ id: String(run.id), trigger: run.trigger });
    } else if (!run && m.runId !== null) {
      const ended = m.runId;
      store.setMarketRun(null);
      operations.marketMoveProgress(ended, { after: 0 }).then(
        (progress) => {
          if (!live.current) return;
          const result = progress.result ?? {};
          const code = result['error_code'] ?? result['error'];
          const detail = code === undefined || code === null || code === '' ? null : String(code);
          appStore.getState().setMarketOutcome({ id: ended, status: progress.status, detail });
        },
        () => undefined,
      );
    }
    m.runId = runId;

    const reportRunId = state.report?.run_id === null || state.report?.run_id === undefined ? null : String(state.report.run_id);
    if (!first && reportRunId !== null && reportRunId !== m.reportRunId) {
      store.setMarketNew(true);
      announce(`Why the market moved: the report for ${shortSessionDate(state.report?.session_date)} is ready.`);
    }
    m.reportRunId = reportRunId;

    if (m.phase === 'locked' && state.clock.phase !== 'locked') announce('Why the market moved: today\'s report is unlocked.');
    m.phase = state.clock.phase;
  }, [state, receivedAt]);

  // While locked: look again a little after the unlock.
  const unlocksAt = state?.clock.phase === 'locked' ? state.clock.unlocks_at : null;
  useEffect(() => {
    if (typeof unlocksAt !== 'number') return undefined;
    const now = coreNow(latest.current.state?.now_ts, latest.current.receivedAt, Date.now());
    const delay = Math.max(0, (unlocksAt + UNLOCK_REFETCH_DELAY_S - now) * 1000);
    const timer = setTimeout(() => {
      void refetchMarketState(client);
      void client.refetchQueries({ queryKey: MARKET_REPORT_KEY });
    }, delay);
    return () => clearTimeout(timer);
  }, [unlocksAt, client]);

  // The automatic run: tested when it appears, just after its time, and on every focus of the window.
  const dueAt = state?.due && !state.active_run ? state.due.at : null;
  const dueTrigger = state?.due?.trigger ?? null;
  useEffect(() => {
    if (dueAt === null) return undefined;
    tryDueRun();
    const now = coreNow(latest.current.state?.now_ts, latest.current.receivedAt, Date.now());
    const timer = setTimeout(tryDueRun, Math.max(0, (dueAt - now) * 1000) + DUE_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [dueAt, dueTrigger, tryDueRun]);
  useEffect(() => {
    window.addEventListener('focus', tryDueRun);
    return () => window.removeEventListener('focus', tryDueRun);
  }, [tryDueRun]);

  return null;
}
