// The cached answers of the Connections pane, and what broker work marks stale.
import type { QueryClient } from '@tanstack/react-query';
import {
  BROKER_CREDENTIALS_KEY,
  ENGINE_STATE_KEY,
  PORTFOLIO_KEY,
  PROVIDER_CAPABILITY_KEY,
  SECRET_STATUS_KEY,
} from '../queries/keys';

export const BROKER_CONNECTIONS_KEY = ['broker', 'connections'] as const;
export const BROKER_SEARCH_KEY = ['broker', 'search'] as const;
export const KITE_STATUS_KEY = ['kite', 'status'] as const;
export const KITE_CREDENTIALS_KEY = [...SECRET_STATUS_KEY, 'portfolio', 'kite'] as const;
export const GATEWAY_STATE_KEY = ['gateway', 'state'] as const;
export const GATEWAY_CREDENTIALS_KEY = [...SECRET_STATUS_KEY, 'gateway', 'all'] as const;
export const PORTFOLIO_STATE_KEY = [...PORTFOLIO_KEY, 'state'] as const;
export const MANUAL_REVIEW_KEY = [...PORTFOLIO_KEY, 'manualReview'] as const;

type Key = readonly unknown[];

export function markStale(client: QueryClient, ...keys: readonly Key[]): void {
  for (const queryKey of keys) void client.invalidateQueries({ queryKey });
}

/** After a broker action: connections, portfolio, capability and engine state. */
export const BROKER_WORK_KEYS: readonly Key[] = [
  BROKER_CONNECTIONS_KEY,
  BROKER_CREDENTIALS_KEY,
  PORTFOLIO_KEY,
  PROVIDER_CAPABILITY_KEY,
  ENGINE_STATE_KEY,
];
