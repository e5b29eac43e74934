// The Activity section: trades by trading date, a broker sync and older pages, one request at a time.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState } from 'react';
import { istStampLabel } from '../format/time';
import { operations } from '../ops/operations';
import type { PortfolioStateAnswer, Transaction } from '../ops/schemas/portfolio';
import { PORTFOLIO_KEY } from '../queries/keys';
import { EmptySurface, LoadingRows } from '../ui/placeholders';
import { useUnavailable } from '../ui/useUnavailable';
import { appendOlder, groupActivity, hasMorePages, isBuy, placeText, syncVenues, tradeMs, tradeText } from './activity';

const STATE_KEY = [...PORTFOLIO_KEY, 'state'] as const;
const UNREACHABLE = "Couldn't reach the Corvane core.";

type Busy = 'load' | 'sync' | 'older' | null;

const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));

export function ActivityList({ enabled }: { enabled: boolean }) {
  const queryClient = useQueryClient();
  const [list, setList] = useState<Transaction[]>([]);
  const [more, setMore] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [olderError, setOlderError] = useState<string | null>(null);
  const [warnings, setWarnings] = useState<string[]>([]);
  const [running, setRunning] = useState<Busy>(null);
  const busy = useRef(false);
  const listRef = useRef<Transaction[]>([]);
  const loaded = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const put = (next: Transaction[]) => {
    listRef.current = next;
    setList(next);
  };

  // Load, sync and paging share one flag: a request while another runs is dropped.
  const run = useCallback(async (kind: Exclude<Busy, null>, work: () => Promise<void>) => {
    if (busy.current) return;
    busy.current = true;
    setRunning(kind);
    try {
      await work();
    } finally {
      busy.current = false;
      if (mounted.current) setRunning(null);
    }
  }, []);

  const loadFirst = useCallback(async () => {
    try {
      const answer = await operations.portfolioActivity({ offset: 0 });
      if (!mounted.current) return;
      put(answer.transactions);
      setMore(hasMorePages(answer.transactions));
      setLoadError(null);
    } catch {
      if (mounted.current) setLoadError(UNREACHABLE);
    }
  }, []);

  useEffect(() => {
    if (!enabled || loaded.current) return;
    loaded.current = true;
    void run('load', loadFirst);
  }, [enabled, run, loadFirst]);

  const venues = async (): Promise<string[]> => {
    const cached = queryClient.getQueryData<PortfolioStateAnswer>(STATE_KEY);
    if (cached) return cached.venues;
    try {
      const answer = await queryClient.fetchQuery({ queryKey: STATE_KEY, queryFn: ({ signal }) => operations.portfolioState(signal), staleTime: 60_000 });
      return answer.venues;
    } catch {
      return [];
    }
  };

  const sync = () =>
    run('sync', async () => {
      const collected: string[] = [];
      for (const venue of syncVenues(await venues())) {
        try {
          const answer = await operations.syncActivity(venue);
          collected.push(...(answer.warnings ?? []));
        } catch {
          // A venue that fails is skipped; the others still sync.
        }
      }
      if (mounted.current) setWarnings(collected);
      await loadFirst();
    });

  const older = () =>
    run('older', async () => {
      try {
        const answer = await operations.portfolioActivity({ offset: listRef.current.length });
        if (!mounted.current) return;
        put(appendOlder(listRef.current, answer.transactions));
        setMore(hasMorePages(answer.transactions));
        setOlderError(null);
      } catch (error) {
        if (mounted.current) setOlderError(message(error));
      }
    });

  // Sync and Load older are busy while any request runs, including the one they started: they keep the focus.
  const syncButton = useUnavailable(running !== null, false, { onClick: () => void sync() });
  const olderButton = useUnavailable(running !== null, false, { onClick: () => void older() });

  let body;
  if (list.length === 0 && running === 'load') {
    body = (
      <div role="status" aria-label="Loading activity">
        <LoadingRows rows={5} />
      </div>
    );
  } else if (list.length === 0 && loadError) {
    body = (
      <div className="portfolio-error">
        <p className="empty-title">Couldn't load portfolio data</p>
        <p>{loadError}</p>
        <button type="button" className="btn" onClick={() => void run('load', loadFirst)}>
          Retry
        </button>
      </div>
    );
  } else if (list.length === 0) {
    body = <EmptySurface title="Activity" detail="Sync trade history from a connected broker to see your transaction timeline here." icon="portfolio" />;
  } else {
    body = (
      <>
        {groupActivity(list).map((group) => (
          <section key={group.title} className="activity-group" aria-label={group.title}>
            <h3 className="activity-date">{group.title}</h3>
            <ul className="activity-rows">
              {group.transactions.map((t, index) => (
                <li key={t.id === undefined ? `row-${index}` : String(t.id)} className="activity-row">
                  <span aria-hidden="true" className={isBuy(t) ? 'pnl-long' : 'pnl-short'}>
                    {isBuy(t) ? '↓' : '↑'}
                  </span>
                  <span className="activity-symbol">{t.symbol ?? ''}</span>
                  <span className="activity-place">{placeText(t)}</span>
                  <span className="activity-trade">{tradeText(t)}</span>
                  <span className="activity-time">{istStampLabel(tradeMs(t))}</span>
                </li>
              ))}
            </ul>
          </section>
        ))}
        {more ? (
          <button type="button" className="btn" {...olderButton}>
            {running === 'older' ? 'Loading older activity…' : 'Load older activity'}
          </button>
        ) : null}
        {olderError ? (
          <p className="activity-error" role="alert">
            {olderError}
          </p>
        ) : null}
      </>
    );
  }

  return (
    <div className="activity-list">
      <div className="activity-head">
        <h2>Activity</h2>
        <button type="button" className="btn" {...syncButton}>
          Sync
        </button>
      </div>
      {warnings.length > 0 ? <p className="band band-warn">{warnings.join(' · ')}</p> : null}
      {body}
    </div>
  );
}
