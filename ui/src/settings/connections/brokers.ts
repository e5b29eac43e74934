// What the broker cards and sheets say about a broker and a connection.
import type { BrokerConnection, BrokerProfile } from '../../ops/schemas/brokers';

type Availability = Pick<BrokerProfile, 'implementation_state' | 'connect_enabled' | 'api_evidence'>;

/** How far a broker's connector has come, in the user's words. */
export function brokerAvailability(broker: Availability): string {
  switch (broker.implementation_state) {
    case 'released':
      return 'Available';
    case 'preview':
      return broker.connect_enabled ? 'Connector preview' : 'API verification pending · CSV available';
    case 'not_assessed':
      return 'Registration · status not assessed';
    default:
      return broker.api_evidence === 'partner_gated' ? 'Partner access required' : 'CSV import available';
  }
}

/** A capability as read: underscores as spaces, or "Not verified" when the broker says nothing. */
export function capabilityText(value: string | undefined): string {
  return value === undefined ? 'Not verified' : value.replaceAll('_', ' ');
}

type Health = Pick<BrokerConnection, 'status' | 'last_error'>;

const LIVE = new Set(['connected', 'ready']);

/** Connected or ready, without an error. */
export function connectionHealthy(connection: Health): boolean {
  return !connection.last_error && LIVE.has(connection.status);
}

/** The row's switch-like state: connected or ready, whatever the error. */
export function connectionOn(connection: Pick<BrokerConnection, 'status'>): boolean {
  return LIVE.has(connection.status);
}

export const BROWSER_LOGIN_BROKERS: ReadonlySet<string> = new Set(['zerodha', 'upstox', 'fyers']);

export const KITE_CALLBACK = 'http://127.0.0.1:5310/kite';

/** The address a broker's developer app must send its login back to. */
export function callbackAddress(brokerId: string): string {
  if (brokerId === 'zerodha') return KITE_CALLBACK;
  if (brokerId === 'upstox') return 'http://127.0.0.1:5311/broker/upstox';
  return 'http://127.0.0.1:5312/broker/fyers';
}

/** The row's detail: account and status, the non-empty ones joined. */
export function connectionDetail(connection: Pick<BrokerConnection, 'account_display' | 'status'>): string {
  return [connection.account_display, connection.status.replaceAll('_', ' ')].filter((part) => part !== '').join(' · ');
}

/** The JSON template of a credential file: each required field's key with its label in angle brackets. */
export function credentialTemplate(fields: BrokerProfile['credential_fields']): string {
  const members = Object.fromEntries(fields.filter((field) => field.required).map((field) => [field.key, `<${field.label}>`]));
  return JSON.stringify(members, null, 2);
}

/** The host of an official https source, for its link label; null for anything else. */
export function sourceHost(address: string): string | null {
  if (!address.startsWith('https://')) return null;
  try {
    return new URL(address).host;
  } catch {
    return null;
  }
}

export const zerodhaLike = (brokerId: string) => brokerId === 'zerodha' || brokerId === 'zerodhaKite';

/** Cursor of the previous search page: 20 back, never below 0. */
export const previousCursor = (cursor: number) => Math.max(0, cursor - 20);
