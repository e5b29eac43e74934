import { describe, expect, it } from 'vitest';
import {
  barFraction,
  emptyState,
  failedProviders,
  feedTooltip,
  fetchedStamp,
  freshnessCounts,
  lookbackText,
  marketOf,
  statusTag,
  storyAge,
  themeBullets,
  wireBanners,
} from './model';

const NOW = Date.UTC(2026, 2, 2, 9, 9, 0);
const nowSeconds = NOW / 1000;

describe('markets', () => {
  it.each([
    ['india', 'india'],
    ['risk', 'risk'],
    ['europe', 'india'],
    [null, 'india'],
  ])('stored %s reads %s', (stored, market) => {
    expect(marketOf(stored)).toBe(market);
  });
});

describe('texts', () => {
  it.each([
    [12, '12h'],
    [48, '48h'],
    [49, '2d'],
    [12.5, '12h'],
    [100, '4d'],
    [0, ''],
    [undefined, ''],
  ])('lookback %s → %s', (hours, text) => {
    expect(lookbackText(hours)).toBe(text);
  });

  it.each([
    [undefined, 'fresh', 'fresh'],
    [undefined, undefined, 'undated'],
    [nowSeconds - 30, 'fresh', 'just now'],
    [nowSeconds - 150, 'fresh', '2m'],
    [nowSeconds - 7_300, 'recent', '2h'],
    [nowSeconds - 3 * 86_400, 'stale', '3d'],
  ])('age of a story published %s (%s) → %s', (published, freshness, text) => {
    expect(storyAge(published, freshness, NOW)).toBe(text);
  });

  it('reads letters, headlines and sources of the first three bullets', () => {
    expect(themeBullets(['[A] Rates steady (Reuters)', '[B] x (a) (b)', 'Plain theme', 'a fourth'])).toEqual([
      { letter: 'A', headline: 'Rates steady', source: 'Reuters' },
      { letter: 'B', headline: 'x (a)', source: 'b' },
      { letter: '•', headline: 'Plain theme', source: null },
    ]);
  });

  it('names failed providers from texts and records', () => {
    const failed = failedProviders(['ET', { provider: 'Mint', error: 'timeout' }]);
    expect(failed).toEqual(['ET', 'Mint']);
    expect(wireBanners({ freshness: 'fresh', coverage: 3, providers_failed: ['ET', { provider: 'Mint', error: null }] })).toEqual([
      { kind: 'providers', tone: 'error', text: 'ET, Mint failed to respond — showing the remaining coverage.', action: 'Retry sources' },
    ]);
  });

  it.each([
    ['stale with coverage', { freshness: 'stale', coverage: 0.3 }, ['stale']],
    ['missing freshness counts as unknown', { items: [{}] }, ['stale']],
    ['stale, no coverage, no stories', { freshness: 'stale', items: [] }, []],
    ['fresh', { freshness: 'fresh', coverage: 5 }, []],
  ])('staleness banner: %s', (_name, wire, kinds) => {
    expect(wireBanners(wire).map((b) => b.kind)).toEqual(kinds);
  });

  it('writes the staleness banner with its freshness', () => {
    expect(wireBanners({ freshness: 'unknown', coverage: 2 })[0]?.text).toBe(
      'Best available data is unknown — treat as uncertain context, not live tape.',
    );
  });

  it.each([
    [{ name: 'Mint', health: 'ok' }, 'Mint: healthy'],
    [{ name: 'ET', health: 'failing', last_error: 'HTTP 503', last_status: 'error', last_ok_at: nowSeconds - 7_200 }, 'ET: failing (HTTP 503) — last good 2h ago'],
    [{ name: 'ET', health: 'failing', last_status: 'timeout', last_ok_at: nowSeconds - 10 }, 'ET: failing (timeout) — last good just now'],
    [{ name: 'ET', health: 'failing' }, 'ET: failing (unreachable) — never succeeded'],
    [{ name: 'BS', health: 'paused' }, 'BS: not fetched yet'],
    [{ name: 'BS' }, 'BS: not fetched yet'],
  ])('feed health %#', (feed, tooltip) => {
    expect(feedTooltip(feed, NOW)).toBe(tooltip);
  });

  it('counts freshness and draws bars no thinner than 12 %', () => {
    expect(freshnessCounts([{ freshness: 'fresh' }, { freshness: 'fresh' }, {}, { freshness: 'odd' }, { freshness: 'stale' }])).toEqual({
      fresh: 2,
      recent: 0,
      stale: 1,
      unknown: 1,
    });
    expect(barFraction(0, 10)).toBe(0.12);
    expect(barFraction(5, 10)).toBe(0.5);
    expect(barFraction(0, 0)).toBe(0.12);
  });

  it('stamps the fetch in local time', () => {
    // The tests run in Los Angeles: 07:30 UTC on 2 March is 11:30 PM on 1 March there.
    expect(fetchedStamp(Date.UTC(2026, 2, 2, 7, 30) / 1000)).toBe('FETCHED 1 Mar 2026 at 11:30 PM');
    expect(fetchedStamp(Date.UTC(2026, 2, 2, 20, 5) / 1000)).toBe('FETCHED 2 Mar 2026 at 12:05 PM');
  });

  it.each([
    [{ hasAnswer: true, failed: true, loading: false, freshness: 'fresh' }, 'Saved stories'],
    [{ hasAnswer: false, failed: true, loading: false, freshness: null }, 'Unavailable'],
    [{ hasAnswer: true, failed: false, loading: true, freshness: 'recent' }, 'Recent'],
    [{ hasAnswer: false, failed: false, loading: true, freshness: null }, 'Loading…'],
    [{ hasAnswer: false, failed: false, loading: false, freshness: null }, 'Waiting for engine'],
  ])('status tag %#', (inputs, tag) => {
    expect(statusTag(inputs)).toBe(tag);
  });
});

describe('the empty screen', () => {
  const base = { manualInProgress: false, conn: 'connected' as const, coreState: 'ready', lastError: null, failure: null, loading: true };
  it.each([
    ['a manual gather', { ...base, manualInProgress: true, conn: 'disconnected' as const }, { kind: 'skeleton' }],
    ['connecting', { ...base, conn: 'connecting' as const }, { kind: 'starting' }],
    ['exhausted', { ...base, conn: 'disconnected' as const, coreState: 'restart-exhausted' }, { kind: 'exhausted', detail: 'Three consecutive short runs. Fix the reported error and restart.' }],
    ['offline with an error', { ...base, conn: 'disconnected' as const, coreState: 'failed', lastError: 'boom' }, { kind: 'offline', detail: 'boom' }],
    ['offline', { ...base, conn: 'disconnected' as const, coreState: 'stopped' }, { kind: 'offline', detail: 'The local core is offline. The wire opens automatically once it connects.' }],
    ['a failure', { ...base, failure: 'The news refresh failed. Saved stories are still available.' }, { kind: 'failed', detail: 'The news refresh failed. Saved stories are still available.' }],
    ['opening', base, { kind: 'opening', loading: true }],
  ])('%s', (_name, inputs, state) => {
    expect(emptyState(inputs)).toEqual(state);
  });
});
