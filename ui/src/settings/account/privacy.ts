// The rows of the privacy table: what is kept, where it lives, and its state.
import type { BrokerCounts } from '../queries';

export type PrivacyTone = 'ok' | 'faint';

export interface PrivacyRow {
  what: string;
  where: string;
  state: string;
  tone: PrivacyTone;
  info?: string;
}

/** The broker row, from the vault's counts; unknown when they did not arrive. */
export function brokerRow(counts: BrokerCounts | undefined, vault: string, location: string): PrivacyRow {
  const what = 'Broker keys';
  if (!counts) return { what, where: `${vault} · inventory unavailable`, state: 'UNKNOWN', tone: 'faint' };
  const { connections, cleanupRecords } = counts;
  if (connections === 0 && cleanupRecords === 0) return { what, where: `${vault} · nothing stored`, state: 'NONE', tone: 'faint' };
  const state =
    cleanupRecords > 0
      ? `${connections} CONNECTIONS · ${cleanupRecords} CLEANUP`
      : `${connections} ${connections === 1 ? 'CONNECTION' : 'CONNECTIONS'}`;
  return { what, where: `${vault} · ${location}`, state, tone: 'ok' };
}

export interface VaultWords {
  vault: string;
  /** Where broker keys live, in the platform's words. */
  location: string;
  tag: string;
}

export function privacyRows(counts: BrokerCounts | undefined, words: VaultWords): PrivacyRow[] {
  const { vault } = words;
  return [
    brokerRow(counts, vault, words.location),
    {
      what: 'Order credentials',
      where: 'never requested, never loaded',
      state: 'NONE',
      tone: 'ok',
      info: 'Corvane has no order endpoint. There is nothing for an order credential to authorise, so one is never asked for and never read.',
    },
    {
      what: 'LLM, Live & gateway keys',
      where: `${vault} · handed to the core over loopback`,
      state: words.tag,
      tone: 'ok',
      info: 'Secrets are not written to .env; they are handed to the local core over 127.0.0.1 with a per-launch bearer token.',
    },
    { what: 'Control API', where: '127.0.0.1 loopback', state: 'TOKEN PER LAUNCH', tone: 'ok' },
    { what: 'Telemetry', where: 'no cloud copy of keys, holdings or research', state: 'NONE', tone: 'ok' },
  ];
}

/** The deletion is confirmed by the account e-mail typed again, in any letter case. */
export function deletionConfirmed(typed: string, email: string): boolean {
  const wanted = email.trim().toLowerCase();
  return wanted !== '' && typed.trim().toLowerCase() === wanted;
}

export const SERVER_DELETED_PREFIX = 'The server account was deleted';
