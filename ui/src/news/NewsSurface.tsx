// The news surface, "Market wire": the stories the core gathers for one of
// three markets, how fresh they are and which sources answered. Every story
// text is shown as text; a story opens in the system browser through the
// host, and thumbnails come only from the host.
import { useEffect, useReducer, useRef, useState, type KeyboardEvent } from 'react';
import { commands } from '../bridge/commands';
import { errorText } from '../bridge/error-text';
import { normaliseAddress } from '../format/address';
import type { NewsFeed, NewsGatherAnswer, NewsItem } from '../ops/schemas/engine';
import { shortcutLabel } from '../platform';
import { restartEngine } from '../shared/restart';
import { appStore, useAppStore } from '../store/app-store';
import type { NewsMarket } from '../store/surfaces';
import { Button } from '../ui/Button';
import { Disclosure } from '../ui/Disclosure';
import { Icon } from '../ui/Icon';
import { Skeleton } from '../ui/placeholders';
import { Spinner } from '../ui/Spinner';
import { Banner, Tag } from '../ui/surfaces';
import {
  barFraction,
  emptyState,
  feedHealth,
  feedTooltip,
  fetchedStamp,
  FRESHNESS_WORDS,
  freshnessCounts,
  lookbackText,
  MARKETS,
  marketOf,
  statusTag,
  storyAge,
  themeBullets,
  wireBanners,
} from './model';
import { useCachedWire, useDocumentVisible, useManualGather, useNewsState, useWire } from './queries';
import { pageThumbnails } from './thumbnail-cache';
import './news.css';

export const BOUNDARY_LINE = 'News informs research. It never places, sizes, or alters a trade.';

const freshnessTone = (freshness: string | null | undefined) =>
  freshness === 'fresh' ? 'ok' : freshness === 'recent' ? 'accent' : freshness === 'stale' ? 'warn' : 'neutral';

function FreshnessDot({ freshness }: { freshness: string | null | undefined }) {
  return <span className={`news-dot news-dot-${freshnessTone(freshness)}`} aria-hidden="true" />;
}

function MarketChip({ value, label, selected, onKey }: { value: NewsMarket; label: string; selected: boolean; onKey: (event: KeyboardEvent) => void }) {
  const cached = useCachedWire(value);
  const freshness = cached.data?.freshness;
  const description = cached.data ? `Feed ${freshness ?? 'unknown'}` : 'No data yet';
  const describedBy = `news-chip-${value}-note`;
  return (
    <button
      type="button"
      className={selected ? 'news-chip news-chip-selected' : 'news-chip'}
      aria-pressed={selected}
      aria-describedby={describedBy}
      tabIndex={selected ? 0 : -1}
      data-market={value}
      onClick={() => appStore.getState().selectNewsMarket(value)}
      onKeyDown={onKey}
    >
      <FreshnessDot freshness={cached.data ? (freshness ?? 'unknown') : null} />
      <span>{label}</span>
      <span id={describedBy} hidden>
        {description}
      </span>
    </button>
  );
}

function MarketChips({ market }: { market: NewsMarket }) {
  const group = useRef<HTMLDivElement>(null);
  const move = (event: KeyboardEvent) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    event.preventDefault();
    const index = MARKETS.findIndex((m) => m.value === market);
    const next = MARKETS[(index + (event.key === 'ArrowRight' ? 1 : -1) + MARKETS.length) % MARKETS.length];
    if (!next) return;
    appStore.getState().selectNewsMarket(next.value);
    group.current?.querySelector<HTMLElement>(`[data-market="${next.value}"]`)?.focus();
  };
  return (
    <div className="news-chips" role="group" aria-label="Market" ref={group}>
      {MARKETS.map((m) => (
        <MarketChip key={m.value} value={m.value} label={m.label} selected={m.value === market} onKey={move} />
      ))}
    </div>
  );
}

function Thumbnail({ address, letter }: { address: string; letter: string }) {
  const cache = pageThumbnails();
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const state = cache.state(address);
  useEffect(() => {
    if (cache.state(address).kind === 'loading') void cache.load(address).then(redraw);
  }, [cache, address]);
  if (state.kind === 'image') return <img className="news-thumb" src={state.src} alt="" />;
  return (
    <span className="news-thumb news-monogram" aria-hidden="true">
      {letter}
    </span>
  );
}

function StoryCard({ story, thumbnails, nowMs }: { story: NewsItem; thumbnails: boolean; nowMs: number }) {
  const address = normaliseAddress(story.url);
  const image = thumbnails ? normaliseAddress(story.image_url) : null;
  const source = story.source || story.provider || 'wire';
  const outlets = typeof story.source_count === 'number' && story.source_count > 1 ? story.source_count : null;
  const keywords = (story.matched_keywords ?? []).slice(0, 4);
  return (
    <li className="news-card-item">
      <button
        type="button"
        className="news-card"
        title={`Open ${source} in browser`}
        disabled={address === null}
        onClick={() => {
          if (address) commands.openExternal(address).catch(() => undefined);
        }}
      >
        {thumbnails && story.image_url ? (
          image ? (
            <Thumbnail address={image} letter={source.charAt(0).toUpperCase()} />
          ) : (
            <span className="news-thumb news-monogram" aria-hidden="true">
              {source.charAt(0).toUpperCase()}
            </span>
          )
        ) : null}
        <span className="news-card-body">
          <span className="news-card-source">
            <span>{source}</span>
            {outlets !== null ? <span className="news-outlets">×{outlets} outlets</span> : null}
          </span>
          <span className="news-card-title">{story.title}</span>
          {story.summary ? <span className="news-card-summary">{story.summary}</span> : null}
          <span className="news-card-meta">
            <FreshnessDot freshness={story.freshness} />
            <span>{storyAge(story.published_at, story.freshness, nowMs)}</span>
            {story.trust_tier === 1 ? (
              <span className="news-tier" title="High-trust source (tier 1)">
                {' Tier 1'}
              </span>
            ) : null}
            {keywords.map((keyword) => (
              <span key={keyword} className="news-keyword">
                {keyword}
              </span>
            ))}
          </span>
        </span>
      </button>
    </li>
  );
}

function TermColumn({ title, terms }: { title: string; terms: readonly { term: string; count: number }[] }) {
  return (
    <div className="news-signal-column">
      <h3 className="news-subheading">{title}</h3>
      {terms.length === 0 ? (
        <p className="news-muted">—</p>
      ) : (
        <ul className="news-plain-list">
          {terms.map((t) => (
            <li key={t.term}>
              {t.term}
              {t.count > 1 ? <span className="news-muted"> ×{t.count}</span> : null}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function Coverage({ wire, feeds, nowMs }: { wire: NewsGatherAnswer; feeds: readonly NewsFeed[]; nowMs: number }) {
  const stories = wire.items ?? [];
  const counts = freshnessCounts(stories);
  const lookback = lookbackText(wire.lookback_hours);
  const coverage = wire.coverage ?? stories.length;
  const catalysts = wire.signals?.catalysts ?? [];
  const risks = wire.signals?.risks ?? [];
  const conflicts = wire.signals?.conflicts ?? [];
  const bullets = themeBullets(wire.digest?.bullets);
  return (
    <Disclosure title="Source health and coverage" summary="Freshness, source availability, signals and themes">
      <div className="news-coverage">
        <p className="news-muted">
          {coverage} stories
          {lookback ? ` · ${lookback}` : ''}
        </p>
        <ul className="news-freshness">
          {FRESHNESS_WORDS.map((word) => (
            <li key={word}>
              <span className="news-freshness-label">
                {counts[word]} {word}
              </span>
              <span className="news-bar-track" aria-hidden="true">
                <span
                  className={`news-bar news-bar-${freshnessTone(word)}`}
                  style={{ width: `${Math.round(barFraction(counts[word], stories.length) * 100)}%` }}
                />
              </span>
            </li>
          ))}
        </ul>
        {feeds.length > 0 ? (
          <ul className="news-feeds">
            {feeds.map((feed) => {
              const tip = feedTooltip(feed, nowMs);
              return (
                <li key={feed.url} title={tip}>
                  <span className={`news-dot news-health-${feedHealth(feed)}`} aria-hidden="true" />
                  <span>{feed.name}</span>
                  <span className="visually-hidden">{tip}</span>
                </li>
              );
            })}
          </ul>
        ) : null}
        {catalysts.length + risks.length + conflicts.length > 0 ? (
          <div className="news-signals">
            <TermColumn title="Catalysts" terms={catalysts} />
            <TermColumn title="Risks" terms={risks} />
            <TermColumn title="Mixed signals" terms={conflicts} />
          </div>
        ) : null}
        {bullets.length > 0 ? (
          <div className="news-themes">
            <h3 className="news-subheading">Top themes</h3>
            <ul className="news-plain-list">
              {bullets.map((bullet, index) => (
                <li key={index} className="news-theme">
                  <span className="news-theme-letter">{bullet.letter}</span>
                  <span>{bullet.headline}</span>
                  {bullet.source ? <span className="news-muted">{bullet.source}</span> : null}
                </li>
              ))}
            </ul>
          </div>
        ) : null}
      </div>
    </Disclosure>
  );
}

function GatheringSkeleton() {
  return (
    <section className="news-panel" aria-labelledby="news-gathering" aria-busy="true">
      <header className="news-panel-head">
        <h2 id="news-gathering" className="news-panel-title">
          Gathering headlines
        </h2>
        <p className="news-muted">Fetching the selected market’s sources</p>
      </header>
      <ul className="news-cards">
        {Array.from({ length: 6 }, (_, index) => (
          <li key={index} className="news-card-item">
            <span className="news-card news-card-placeholder">
              <Skeleton height={14} width="40%" />
              <Skeleton height={16} />
              <Skeleton height={12} width="80%" />
            </span>
          </li>
        ))}
      </ul>
    </section>
  );
}

function EmptyWire({ state, onRetry }: { state: ReturnType<typeof emptyState>; onRetry: () => void }) {
  const restart = (primary: boolean) => (
    <Button variant={primary ? 'primary' : 'default'} onClick={() => void restartEngine(appStore, { cancelInFlight: false })}>
      Restart Core
    </Button>
  );
  switch (state.kind) {
    case 'skeleton':
      return <GatheringSkeleton />;
    case 'starting':
      return (
        <div className="news-empty">
          <Spinner size="small" label="Starting the core…" />
          <p className="news-empty-title">Starting the core…</p>
        </div>
      );
    case 'exhausted':
      return (
        <div className="news-empty">
          <p className="news-empty-title">The core gave up restarting</p>
          <p className="news-muted">{state.detail}</p>
          {restart(true)}
        </div>
      );
    case 'offline':
      return (
        <div className="news-empty">
          <p className="news-empty-title">Core not connected</p>
          <p className="news-muted">{state.detail}</p>
          {restart(false)}
        </div>
      );
    case 'failed':
      return (
        <div className="news-empty">
          <p className="news-empty-title">The wire could not be reached.</p>
          <p className="news-muted">{state.detail}</p>
          <Button onClick={onRetry}>Retry sources</Button>
        </div>
      );
    case 'opening':
      return (
        <div className="news-empty">
          {state.loading ? <Spinner size="small" label="Opening the wire…" /> : null}
          <p className="news-empty-title">Opening the wire…</p>
        </div>
      );
  }
}

/** The clock the ages follow: once a minute is enough for "just now" and whole minutes. */
function useMinuteClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

export function NewsSurface({ shown = true }: { shown?: boolean }) {
  const market = marketOf(useAppStore((state) => state.newsMarket));
  const thumbnails = useAppStore((state) => state.newsThumbnails);
  const tick = useAppStore((state) => state.newsUpdateTick);
  const conn = useAppStore((state) => state.conn);
  const coreState = useAppStore((state) => state.coreState);
  const lastError = useAppStore((state) => state.launchError ?? state.lastError);
  const connected = conn === 'connected';
  const active = shown && connected;
  const visible = useDocumentVisible();
  const nowMs = useMinuteClock();

  const newsState = useNewsState(active);
  const wire = useWire(market, active, visible);
  const manual = useManualGather(market, connected);

  // Every raise of the update counter asks for a gather; the count it had when the surface was built does not.
  const seenTick = useRef(tick);
  const { gather } = manual;
  useEffect(() => {
    if (tick === seenTick.current) return;
    seenTick.current = tick;
    void gather();
  }, [tick, gather]);

  const answer = wire.data;
  const failure = manual.error ?? (wire.isError ? errorText(wire.error) : null);
  const failed = failure !== null;
  const loading = wire.isFetching || manual.running;
  const feeds = (newsState.data?.feeds ?? []).filter((feed) => feed.category === market);
  const sources = feeds.filter((feed) => feed.enabled !== false).map((feed) => feed.name);
  const stories = answer?.items ?? [];
  const lookback = lookbackText(answer?.lookback_hours);
  const retry = () => void gather();

  return (
    <main className="news-surface" aria-labelledby="news-heading">
      <div className="news-column">
        <header className="news-head">
          <h1 id="news-heading" className="news-title" tabIndex={-1}>
            News
          </h1>
          <div className="news-actions">
            <Button
              variant="primary"
              icon="refresh-ccw-dot"
              busy={loading}
              disabled={!connected}
              title={`Force a gather now (${shortcutLabel('⌘R')}) — restarts the refresh countdown`}
              onClick={retry}
            >
              {failed ? 'Retry' : 'Update'}
            </Button>
            <button
              type="button"
              role="switch"
              className="icon-btn news-thumb-switch"
              aria-checked={thumbnails}
              aria-label="Article thumbnails"
              title={
                thumbnails
                  ? "Thumbnails on — loading an image reveals your IP to that publisher's CDN. Click to disable."
                  : 'Thumbnails off — click to enable image loading.'
              }
              onClick={() => appStore.getState().setNewsThumbnails(!thumbnails)}
            >
              <Icon name={thumbnails ? 'image' : 'image-off'} size={13} />
            </button>
          </div>
        </header>

        <div className="news-markets">
          <MarketChips market={market} />
          {sources.length > 0 ? (
            <p className="news-sources news-muted">
              {'Sources: '}
              {sources.join(' · ')}
            </p>
          ) : null}
        </div>

        <div className="news-status" role="status">
          <Tag>
            <span className={`news-dot news-dot-${failed ? 'bad' : answer ? freshnessTone(answer.freshness) : 'neutral'}`} aria-hidden="true" />
            {statusTag({ hasAnswer: answer !== undefined, failed, loading, freshness: answer?.freshness })}
          </Tag>
          {answer ? (
            <>
              <span className="news-stamp">STORIES {answer.coverage ?? stories.length}</span>
              {typeof answer.as_of === 'number' ? <span className="news-stamp">{fetchedStamp(answer.as_of)}</span> : null}
              {loading ? <span className="news-muted">Refreshing…</span> : null}
            </>
          ) : null}
        </div>

        {answer ? (
          <>
            {wireBanners(answer).map((banner) => (
              <Banner
                key={banner.kind}
                tone={banner.tone === 'error' ? 'bad' : 'warn'}
                action={
                  <Button size="small" disabled={!connected} onClick={retry}>
                    {banner.action}
                  </Button>
                }
              >
                {banner.text}
              </Banner>
            ))}
            {failed ? <p className="news-saved">Showing saved stories. {failure}</p> : null}
            {stories.length === 0 ? (
              <div className="news-empty">
                <p className="news-empty-title">No stories in the last {lookback || 'lookback'} for this market.</p>
                <p className="news-muted">The wire keeps listening — new coverage appears here automatically.</p>
                <Button disabled={!connected} onClick={retry}>
                  Check again
                </Button>
              </div>
            ) : (
              <section className="news-panel" aria-labelledby="news-headlines">
                <header className="news-panel-head">
                  <h2 id="news-headlines" className="news-panel-title">
                    Headlines
                  </h2>
                  <p className="news-muted">{stories.length} stories · open a story to inspect its source</p>
                </header>
                <ul className="news-cards">
                  {stories.map((story, index) => (
                    <StoryCard key={`${index}-${story.url}`} story={story} thumbnails={thumbnails} nowMs={nowMs} />
                  ))}
                </ul>
              </section>
            )}
            {stories.length > 0 ? <Coverage wire={answer} feeds={feeds} nowMs={nowMs} /> : null}
          </>
        ) : (
          <EmptyWire
            state={emptyState({ manualInProgress: manual.running, conn, coreState, lastError, failure, loading: wire.isFetching })}
            onRetry={retry}
          />
        )}

        <p className="news-foot">{BOUNDARY_LINE}</p>
      </div>
    </main>
  );
}
