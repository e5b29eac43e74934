// The Market tab, "Why the market moved": the core's daily report on the
// Nifty 50's move, its state and the runs that build it. The tracker in the
// shell keeps the state fresh; this screen words it and starts runs.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { errorText } from '../bridge/error-text';
import { BridgeError } from '../core/bridge-error';
import { operations } from '../ops/operations';
import { restartEngine } from '../shared/restart';
import { appStore, useAppStore } from '../store/app-store';
import { Button } from '../ui/Button';
import { Icon } from '../ui/Icon';
import { Spinner } from '../ui/Spinner';
import { StageRail } from '../ui/StageRail';
import {
  appendEvents,
  BUDGET_TEXT,
  captionText,
  coreNow,
  countdownText,
  elapsedText,
  isTerminal,
  istTime,
  longSessionDate,
  marketView,
  outcomeText,
  refusalText,
  runFigures,
  runLadder,
  shortSessionDate,
  triggerLabel,
  type Band,
  type MarketState,
  type ProgressEvent,
} from './model';
import { refetchMarketState, useMarketReport, useMarketState } from './queries';
import { ReportView } from './ReportView';
import './market.css';

export const PROGRESS_POLL_MS = 2_000;

/** Re-renders every second while a run shows, else every minute: countdowns and elapsed times follow it. */
function useTick(fast: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), fast ? 1_000 : 60_000);
    return () => clearInterval(timer);
  }, [fast]);
  return now;
}

/** Follows the running report's progress while the tab shows: events after the last seen, every 2 s. */
function useRunProgress(runId: string | null, enabled: boolean): ProgressEvent[] {
  const [events, setEvents] = useState<ProgressEvent[]>([]);
  const [forRun, setForRun] = useState<string | null>(runId);
  if (forRun !== runId) {
    setForRun(runId);
    setEvents([]);
  }
  const kept = useRef<ProgressEvent[]>([]);
  kept.current = events;
  useEffect(() => {
    if (!enabled || runId === null) return undefined;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const ask = async () => {
      const last = kept.current[kept.current.length - 1]?.sequence ?? 0;
      let terminal = false;
      try {
        const progress = await operations.marketMoveProgress(runId, { after: last });
        if (stopped) return;
        const next = appendEvents(kept.current, progress.events);
        kept.current = next;
        setEvents(next);
        terminal = isTerminal(progress.status);
      } catch {
        // A failed poll just asks again.
      }
      if (!stopped && !terminal) timer = setTimeout(() => void ask(), PROGRESS_POLL_MS);
    };
    void ask();
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [runId, enabled]);
  return events;
}

function RunPanel({ state, events, now, onStop, stopping }: { state: MarketState; events: readonly ProgressEvent[]; now: number; onStop: () => void; stopping: boolean }) {
  const run = state.active_run;
  if (!run) return null;
  const figures = runFigures(run, events);
  const ladder = runLadder(run.stages, figures.stage);
  const current = ladder.stages[ladder.step - 1]?.stage_key;
  return (
    <section className="market-run" aria-labelledby="market-run-title">
      <header className="market-run-head">
        <h2 id="market-run-title" className="market-section-title">
          Reading today's market · {triggerLabel(run.trigger)}
        </h2>
        <Button disabled={stopping} onClick={onStop}>
          Stop
        </Button>
      </header>
      <StageRail stages={ladder.stages} {...(current ? { cursor: current } : {})} running label="steps" />
      <dl className="market-run-facts">
        <div>
          <dt className="visually-hidden">Step</dt>
          <dd>{`Step ${ladder.step} of ${ladder.count} · ${ladder.name}`}</dd>
        </div>
        <div>
          <dt>Elapsed</dt>
          <dd>{elapsedText(typeof run.started_ts === 'number' ? now - run.started_ts : null)}</dd>
        </div>
        <div>
          <dt>Receipts found</dt>
          <dd>{figures.receipts}</dd>
        </div>
        {figures.stage === 'harvest' && figures.harvest ? (
          <div>
            <dt>Reading</dt>
            <dd>{`${figures.harvest.source} · ${figures.harvest.done} of ${figures.harvest.total}`}</dd>
          </div>
        ) : null}
      </dl>
    </section>
  );
}

function BandView({ band, now, action }: { band: Band; now: number; action: ReactNode }) {
  switch (band.kind) {
    case 'failed':
      return (
        <div className="market-band market-band-bad" role="alert">
          <p>{band.text}</p>
          {action}
        </div>
      );
    case 'locked':
      return (
        <div className="market-band" role="timer">
          <p>
            Today's report unlocks after the close
            {typeof band.at === 'number' ? ` · ${istTime(band.at)} · in ${countdownText(band.at - now)}` : ''}
          </p>
        </div>
      );
    case 'stale':
      return (
        <div className="market-band market-band-warn">
          <p>{band.text}</p>
          {action}
        </div>
      );
    case 'due':
      return (
        <div className="market-band" role="timer">
          <p>The close is in.</p>
          <p>{band.at > now ? `Today's report builds itself at ${istTime(band.at)} · in ${countdownText(band.at - now)}.` : "Today's report is due now."}</p>
          {action}
        </div>
      );
    case 'next':
      return (
        <div className="market-band" role="timer">
          <p>
            {"Last session's report · next session opens "}
            {typeof band.at === 'number'
              ? `${band.at - now >= 86_400 ? `${shortSessionDate(dateOf(band.at))} ` : ''}${istTime(band.at)} in ${countdownText(band.at - now)}`
              : ''}
          </p>
        </div>
      );
    default:
      return null;
  }
}

/** The India calendar date of an instant, as YYYY-MM-DD. */
function dateOf(seconds: number): string {
  const shifted = new Date((seconds + 19_800) * 1000);
  return shifted.toISOString().slice(0, 10);
}

function NoState({ failure, onRetry }: { failure: string | null; onRetry: () => void }) {
  const conn = useAppStore((state) => state.conn);
  const coreState = useAppStore((state) => state.coreState);
  if (conn !== 'connected') {
    const starting = conn === 'connecting' || coreState === 'starting' || coreState === 'hydrating';
    return starting ? (
      <div className="market-empty">
        <Spinner size="small" label="Starting the engine…" />
        <p className="market-empty-title">Starting the engine…</p>
        <p className="market-muted">The report opens once the local engine is running.</p>
      </div>
    ) : (
      <div className="market-empty">
        <p className="market-empty-title">Engine offline</p>
        <p className="market-muted">The report opens once the engine reconnects.</p>
        <Button onClick={() => void restartEngine(appStore, { cancelInFlight: false })}>Restart engine</Button>
      </div>
    );
  }
  if (failure !== null) {
    return (
      <div className="market-empty">
        <p className="market-empty-title">The report could not be read</p>
        <p className="market-muted">{failure}</p>
        <Button onClick={onRetry}>Try again</Button>
      </div>
    );
  }
  return (
    <div className="market-empty">
      <Spinner size="small" label="Reading the market report" />
      <p className="market-empty-title">Reading the market report</p>
    </div>
  );
}

function runFailureText(failure: unknown): string {
  if (failure instanceof BridgeError && failure.status === 429) return BUDGET_TEXT;
  return errorText(failure);
}

export function MarketScreen({ active }: { active: boolean }) {
  const client = useQueryClient();
  const conn = useAppStore((state) => state.conn);
  const outcome = useAppStore((state) => state.marketOutcome);
  const connected = conn === 'connected';
  const stateQuery = useMarketState();
  const state = stateQuery.data;
  const running = Boolean(state?.active_run);
  const wall = useTick(running && active);
  const now = coreNow(state?.now_ts, stateQuery.dataUpdatedAt, wall);
  const runId = state?.report?.run_id ?? null;
  const reportQuery = useMarketReport(runId, state !== undefined && connected);
  const report = reportQuery.data ? (reportQuery.data.report ?? reportQuery.data.previous) : null;
  const events = useRunProgress(state?.active_run ? String(state.active_run.id) : null, active && connected && running);
  const [refusal, setRefusal] = useState<string | null>(null);
  const [pending, setPending] = useState(false);
  const [stopping, setStopping] = useState(false);

  useEffect(() => {
    if (active) appStore.getState().setMarketNew(false);
  }, [active]);

  const run = async () => {
    if (pending) return;
    setPending(true);
    setRefusal(null);
    try {
      const answer = await operations.marketMoveRun('manual');
      if (!answer.ok) setRefusal(refusalText(answer.error_code ?? answer.error, state?.limits.runs_cap));
      else if (answer.id !== null && isTerminal(answer.status)) {
        appStore.getState().setMarketOutcome({ id: String(answer.id), status: answer.status, detail: null });
      }
    } catch (failure) {
      setRefusal(runFailureText(failure));
    } finally {
      setPending(false);
      void refetchMarketState(client);
    }
  };

  const stop = async () => {
    const id = state?.active_run?.id;
    if (id === undefined) return;
    setStopping(true);
    try {
      await operations.marketMoveCancel(id);
    } catch (failure) {
      setRefusal(runFailureText(failure));
    } finally {
      setStopping(false);
      void refetchMarketState(client);
    }
  };

  const heading = (
    <h1 id="market-heading" className="market-title" tabIndex={-1}>
      Why the market moved
    </h1>
  );

  if (!state) {
    return (
      <main className="market-screen" aria-labelledby="market-heading">
        <div className="market-column">
          <header className="market-head">{heading}</header>
          <NoState failure={stateQuery.isError ? errorText(stateQuery.error) : null} onRetry={() => void refetchMarketState(client)} />
        </div>
      </main>
    );
  }

  const view = marketView({ state, outcome, now, connected });
  const actionButton = view.action ? (
    <Button variant={view.action.primary ? 'primary' : 'default'} disabled={view.action.disabled || pending} busy={pending} onClick={() => void run()}>
      {view.action.label}
    </Button>
  ) : null;
  const bandAction =
    view.band.kind === 'failed' || view.band.kind === 'stale' || view.band.kind === 'due' ? (
      <Button size="small" disabled={view.cooling || !connected || pending} onClick={() => void run()}>
        {view.band.kind === 'failed' ? 'Retry' : 'Run now'}
      </Button>
    ) : null;
  const strip = outcome && !running ? outcomeText(outcome.status, outcome.detail) : null;
  const dateline = report?.session_date || state.report?.session_date || state.clock.session_date;
  const stub = state.requirements.llm === 'stub';
  const locked = state.clock.phase === 'locked';

  return (
    <main className="market-screen" aria-labelledby="market-heading">
      <div className="market-column">
        <header className="market-head">
          {heading}
          <div className="market-head-action">
            <span className="market-caption">{captionText({ state, report, now, cooling: view.cooling })}</span>
            {actionButton}
          </div>
        </header>
        <p className="market-dateline">
          {longSessionDate(dateline)}
          {report?.session_kind === 'muhurat' ? ' · Muhurat session' : ' · NSE close'}
        </p>
        {!connected ? <p className="market-muted">Engine offline. The last report stays readable; it updates when the engine reconnects.</p> : null}
        {refusal ? (
          <p className="market-refusal" role="alert">
            {refusal}
          </p>
        ) : null}
        {view.band.kind === 'running' ? (
          <RunPanel state={state} events={events} now={now} onStop={() => void stop()} stopping={stopping} />
        ) : (
          <BandView band={view.band} now={now} action={bandAction} />
        )}
        {strip && strip.tone !== 'bad' ? <p className={`market-strip market-strip-${strip.tone}`}>{strip.text}</p> : null}
        {stub && report?.status !== 'data_only' ? (
          <p className="market-muted">No model is connected, so reports carry data only. Connect one in Settings → Models for written reasons.</p>
        ) : null}
        {report ? (
          <ReportView report={report} previous={view.previous} locked={locked} running={running} />
        ) : reportQuery.isFetching ? (
          <div className="market-empty">
            <Spinner size="small" label="Reading the report" />
            <p className="market-empty-title">Reading the report</p>
          </div>
        ) : stub ? (
          <div className="market-empty">
            <p className="market-empty-title">No model connected</p>
            <p className="market-muted">Without a model the report shows the move, contributors and breadth only. Connect one for written reasons.</p>
            <Button
              onClick={() => {
                appStore.getState().setSettingsPane('models');
                appStore.getState().show('settings');
              }}
            >
              Open Models
            </Button>
          </div>
        ) : (
          <div className="market-empty">
            <Icon name="chart" size={28} />
            <p className="market-empty-title">No report yet</p>
            <p className="market-muted">
              {locked
                ? 'The first report builds itself after today\'s close, at 15:40 IST, while the app is open.'
                : 'Run the first report now. It reads the close, the filings and the news, then explains the move.'}
            </p>
          </div>
        )}
      </div>
    </main>
  );
}
