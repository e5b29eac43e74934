// The cached answers the settings panes share: the start-up snapshot, the
// session state, the engine state, the plugin list and the broker inventory.
import { useQuery } from '@tanstack/react-query';
import { commands } from '../bridge/commands';
import { operations } from '../ops/operations';
import {
  AUTH_STATE_KEY,
  BOOTSTRAP_KEY,
  BROKER_CREDENTIALS_KEY,
  ENGINE_STATE_KEY,
  PLUGINS_LIST_KEY,
} from '../queries/keys';
import { useAppStore } from '../store/app-store';

export interface BootstrapFacts {
  version: string | null;
  vault: string | null;
  hostname: string;
  arch: string;
  dataRoot: string | null;
  connectedSince: unknown;
  localSpeech: boolean;
}

const record = (value: unknown): Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
const textOr = <T,>(value: unknown, fallback: T): string | T => (typeof value === 'string' ? value : fallback);

/** Reads what the panes use of the host's start-up snapshot; anything missing stays empty. */
export function readBootstrap(answer: unknown): BootstrapFacts {
  const top = record(answer);
  const platform = record(top['platform']);
  const account = record(top['account']);
  return {
    version: textOr(record(top['app'])['version'], null),
    vault: textOr(platform['vault'], null),
    hostname: textOr(platform['hostname'], ''),
    arch: textOr(platform['arch'], ''),
    dataRoot: textOr(platform['data_root'], null),
    connectedSince: account['connected_since'],
    localSpeech: top['local_speech'] === true,
  };
}

/** Fetched once per page. */
export function useBootstrapFacts() {
  return useQuery({
    queryKey: BOOTSTRAP_KEY,
    queryFn: async () => readBootstrap(await commands.bootstrap()),
    staleTime: Infinity,
    retry: false,
  });
}

export interface AuthFacts {
  signoutPending: boolean;
  notice: string | null;
}

export function readAuthState(answer: unknown): AuthFacts {
  const state = record(answer);
  const notice = state['notice'];
  return {
    signoutPending: state['signout_pending'] === true,
    notice: typeof notice === 'string' && notice !== '' ? notice : null,
  };
}

export function useAuthFacts() {
  return useQuery({ queryKey: AUTH_STATE_KEY, queryFn: async () => readAuthState(await commands.authState()), retry: false });
}

const useConnected = () => useAppStore((state) => state.conn === 'connected');

/** The engine state, only while the core is connected. */
export function useEngineState() {
  const connected = useConnected();
  return useQuery({ queryKey: ENGINE_STATE_KEY, queryFn: ({ signal }) => operations.state(signal), enabled: connected });
}

/** The plugin list, only while the core is connected. */
export function usePluginsList() {
  const connected = useConnected();
  return useQuery({ queryKey: PLUGINS_LIST_KEY, queryFn: ({ signal }) => operations.pluginsList(signal), enabled: connected });
}

export interface BrokerCounts {
  connections: number;
  cleanupRecords: number;
}

export function readBrokerCounts(answer: unknown): BrokerCounts {
  const counts = record(answer);
  const number = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value >= 0 ? Math.floor(value) : 0);
  if (typeof counts['connections'] !== 'number') throw new Error('The broker inventory answer has no count.');
  return { connections: number(counts['connections']), cleanupRecords: number(counts['cleanup_records']) };
}

export function useBrokerCounts() {
  return useQuery({
    queryKey: BROKER_CREDENTIALS_KEY,
    queryFn: async () => readBrokerCounts(await commands.brokerCredentialStatus()),
    retry: false,
  });
}
