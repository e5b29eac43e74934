// The market wire as data: markets, texts of the head, the cards
// and the coverage disclosure, the banners and the empty-screen choice.
import type { NewsMarket } from '../store/surfaces';

export const MARKETS: readonly { value: NewsMarket; label: string }[] = [
  { value: 'india', label: 'India' },
  { value: 'macro', label: 'Macro' },
  { value: 'risk', label: 'World risk' },
];

/** A stored market outside the list reads as India. */
export function marketOf(value: unknown): NewsMarket {
  return MARKETS.some((market) => market.value === value) ? (value as NewsMarket) : 'india';
}

/** "12h" up to 48 hours, else days; nothing when missing or 0. */
export function lookbackText(hours: number | null | undefined): string {
  if (typeof hours !== 'number' || !Number.isFinite(hours) || hours === 0) return '';
  if (hours <= 48) return `${Math.floor(hours)}h`;
  return `${Math.max(1, Math.round(hours / 24))}d`;
}

/** A story's age: "just now", whole minutes, hours or days; its freshness word without a time. */
export function storyAge(publishedAt: number | null | undefined, freshness: string | null | undefined, nowMs: number): string {
  if (typeof publishedAt !== 'number' || !Number.isFinite(publishedAt)) return freshness || 'undated';
  const seconds = Math.max(0, nowMs / 1000 - publishedAt);
  if (seconds < 60) return 'just now';
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m`;
  if (seconds < 86_400) return `${Math.floor(seconds / 3600)}h`;
  return `${Math.floor(seconds / 86_400)}d`;
}

export interface ThemeBullet {
  letter: string;
  headline: string;
  source: string | null;
}

/** The first three digest bullets as letter, headline and source. */
export function themeBullets(bullets: readonly string[] | null | undefined): ThemeBullet[] {
  return (bullets ?? []).slice(0, 3).map((bullet) => {
    let letter = '•';
    let rest = bullet;
    const close = bullet.startsWith('[') ? bullet.indexOf(']', 1) : -1;
    if (close !== -1) {
      letter = bullet.slice(1, close);
      rest = bullet.slice(close + 1);
    }
    let headline = rest.trim();
    let source: string | null = null;
    const open = headline.lastIndexOf('(');
    if (headline.endsWith(')') && open !== -1) {
      source = headline.slice(open + 1, -1);
      headline = headline.slice(0, open).trim();
    }
    return { letter, headline, source };
  });
}

/** A failed source as the core names it: a record, or a bare text that is the provider's name. */
export type FailedSource = string | { provider: string; error?: string | null | undefined };

/** The names of the sources that failed. */
export function failedProviders(failed: readonly FailedSource[] | null | undefined): string[] {
  return (failed ?? []).map((entry) => (typeof entry === 'string' ? entry : entry.provider));
}

export type FreshnessWord = 'fresh' | 'recent' | 'stale' | 'unknown';
export const FRESHNESS_WORDS: readonly FreshnessWord[] = ['fresh', 'recent', 'stale', 'unknown'];

/** Stories per freshness; a missing value counts as unknown, any other is not counted. */
export function freshnessCounts(stories: readonly { freshness?: string | null | undefined }[]): Record<FreshnessWord, number> {
  const counts: Record<FreshnessWord, number> = { fresh: 0, recent: 0, stale: 0, unknown: 0 };
  for (const story of stories) {
    const word = story.freshness ?? 'unknown';
    if ((FRESHNESS_WORDS as readonly string[]).includes(word)) counts[word as FreshnessWord] += 1;
  }
  return counts;
}

/** A count's bar as a share of its track: never thinner than 12 %. */
export const barFraction = (count: number, stories: number): number => Math.max(0.12, count / Math.max(1, stories));

export interface FeedLike {
  name: string;
  health?: string | null | undefined;
  last_status?: string | null | undefined;
  last_ok_at?: number | null | undefined;
  last_error?: string | null | undefined;
}

export type FeedHealth = 'ok' | 'failing' | 'unknown';

export const feedHealth = (feed: FeedLike): FeedHealth =>
  feed.health === 'ok' || feed.health === 'failing' ? feed.health : 'unknown';

export function feedTooltip(feed: FeedLike, nowMs: number): string {
  const health = feedHealth(feed);
  if (health === 'ok') return `${feed.name}: healthy`;
  if (health === 'unknown') return `${feed.name}: not fetched yet`;
  const reason = feed.last_error || feed.last_status || 'unreachable';
  if (typeof feed.last_ok_at !== 'number' || !Number.isFinite(feed.last_ok_at)) {
    return `${feed.name}: failing (${reason}) — never succeeded`;
  }
  const age = storyAge(feed.last_ok_at, null, nowMs);
  return `${feed.name}: failing (${reason}) — last good ${age === 'just now' ? age : `${age} ago`}`;
}

export interface WireLike {
  freshness?: string | null | undefined;
  coverage?: number | null | undefined;
  items?: readonly unknown[] | null | undefined;
  providers_failed?: readonly FailedSource[] | null | undefined;
}

export interface WireBanner {
  kind: 'stale' | 'providers';
  tone: 'warn' | 'error';
  text: string;
  action: 'Re-fetch' | 'Retry sources';
}

export function wireBanners(wire: WireLike): WireBanner[] {
  const banners: WireBanner[] = [];
  const freshness = wire.freshness ?? 'unknown';
  const coverage = typeof wire.coverage === 'number' ? wire.coverage : (wire.items?.length ?? 0);
  if ((freshness === 'stale' || freshness === 'unknown') && coverage > 0) {
    banners.push({
      kind: 'stale',
      tone: 'warn',
      text: `Best available data is ${freshness} — treat as uncertain context, not live tape.`,
      action: 'Re-fetch',
    });
  }
  const failed = failedProviders(wire.providers_failed);
  if (failed.length > 0) {
    banners.push({
      kind: 'providers',
      tone: 'error',
      text: `${failed.join(', ')} failed to respond — showing the remaining coverage.`,
      action: 'Retry sources',
    });
  }
  return banners;
}

const capital = (word: string) => word.charAt(0).toUpperCase() + word.slice(1);

export interface StatusInputs {
  hasAnswer: boolean;
  failed: boolean;
  loading: boolean;
  freshness: string | null | undefined;
}

/** The status row's tag. */
export function statusTag({ hasAnswer, failed, loading, freshness }: StatusInputs): string {
  if (failed) return hasAnswer ? 'Saved stories' : 'Unavailable';
  if (hasAnswer) return capital(freshness || 'unknown');
  return loading ? 'Loading…' : 'Waiting for engine';
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** "FETCHED 1 Mar 2026 at 11:30 PM", in the computer's own zone. */
export function fetchedStamp(asOfSeconds: number): string {
  const when = new Date(asOfSeconds * 1000);
  const hours = when.getHours();
  const hour = hours % 12 === 0 ? 12 : hours % 12;
  const minutes = String(when.getMinutes()).padStart(2, '0');
  return `FETCHED ${when.getDate()} ${MONTHS[when.getMonth()] ?? ''} ${when.getFullYear()} at ${hour}:${minutes} ${hours < 12 ? 'AM' : 'PM'}`;
}

export type EmptyState =
  | { kind: 'skeleton' }
  | { kind: 'starting' }
  | { kind: 'exhausted'; detail: string }
  | { kind: 'offline'; detail: string }
  | { kind: 'failed'; detail: string }
  | { kind: 'opening'; loading: boolean };

export interface EmptyInputs {
  manualInProgress: boolean;
  conn: 'connected' | 'connecting' | 'disconnected';
  coreState: string | undefined;
  lastError: string | null;
  failure: string | null;
  loading: boolean;
}

/** What shows while no wire answer exists, in the order the rules are tried. */
export function emptyState({ manualInProgress, conn, coreState, lastError, failure, loading }: EmptyInputs): EmptyState {
  if (manualInProgress) return { kind: 'skeleton' };
  if (conn === 'connecting') return { kind: 'starting' };
  if (conn === 'disconnected') {
    if (coreState === 'restart-exhausted') {
      return { kind: 'exhausted', detail: lastError || 'Three consecutive short runs. Fix the reported error and restart.' };
    }
    return { kind: 'offline', detail: lastError || 'The local core is offline. The wire opens automatically once it connects.' };
  }
  if (failure !== null) return { kind: 'failed', detail: failure };
  return { kind: 'opening', loading };
}
