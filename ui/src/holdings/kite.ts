// The Zerodha Kite card's reading of the vault and the session.
export const KITE_API_KEY = 'PORTFOLIO_KITE_API_KEY';
export const KITE_API_SECRET = 'ZERODHA_KITE_API_SECRET';
export const KITE_ACCESS_TOKEN = 'PORTFOLIO_KITE_ACCESS_TOKEN';
export const KITE_CONSOLE = 'https://developers.kite.trade/apps';

export interface KiteSession {
  connected: boolean;
  fresh: boolean;
  pinned: boolean;
}

export interface KiteCredentials {
  /** The API key or the secret is in the vault. */
  stored: boolean;
  /** The API key is not paused. */
  on: boolean;
}

const record = (value: unknown): Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

export function readKiteSession(answer: unknown): KiteSession {
  const state = record(answer);
  return { connected: state['connected'] === true, fresh: state['fresh'] === true, pinned: state['pinned'] === true };
}

export const freshSession = (session: KiteSession | undefined) => session?.connected === true && session.fresh;

export function kiteDetail(credentials: KiteCredentials, session: KiteSession | undefined): string {
  if (!credentials.stored) return 'Not connected';
  if (!credentials.on) return 'Off — the credentials stay in your credential vault';
  if (freshSession(session)) return 'Connected';
  if (session?.connected) return 'Expired';
  return 'Key saved — not verified';
}

/** Stored, on, and connected but no longer fresh. */
export const kiteNeedsAttention = (credentials: KiteCredentials, session: KiteSession | undefined) =>
  credentials.stored && credentials.on && session?.connected === true && !session.fresh;

export interface KiteSync {
  ok?: unknown;
  imported?: unknown;
  detail?: unknown;
}

/** What a Kite action's answer tells the card; null when it ended silently. */
export function kiteOutcome(answer: unknown): { text: string; ok: boolean } | 'refused' | null {
  if (answer === null || answer === undefined) return null;
  const state = record(answer);
  if (state['cancelled'] === true) return null;
  if (state['ok'] === false) return 'refused';
  const sync = record(state['sync']);
  if (sync['ok'] === true) {
    const imported = typeof sync['imported'] === 'number' ? sync['imported'] : 0;
    return { text: `Kite verified — synced ${imported} holdings.`, ok: true };
  }
  if (typeof sync['detail'] === 'string' && sync['detail'] !== '') return { text: sync['detail'], ok: false };
  return { text: "Credentials saved. Complete today's Kite login to verify and sync holdings.", ok: false };
}
