// Whether the vault holds one credential, and whether it is switched on: read
// by the settings panes and the portfolio's Kite button alike.
import { useQuery } from '@tanstack/react-query';
import { commands } from '../bridge/commands';
import { SECRET_STATUS_KEY } from './keys';

const record = (value: unknown): Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

export interface SecretPresence {
  present: boolean;
  enabled: boolean;
}

/** The status of one credential name from a `secret_status` answer. */
export function readSecretPresence(answer: unknown, name: string): SecretPresence {
  const secrets = record(answer)['secrets'];
  const entry = Array.isArray(secrets) ? secrets.map(record).find((item) => item['name'] === name) : undefined;
  return { present: entry?.['present'] === true, enabled: entry?.['enabled'] !== false };
}

export function useSecretPresence(scope: string, name: string, enabled = true) {
  return useQuery({
    queryKey: [...SECRET_STATUS_KEY, scope, name],
    queryFn: async () => readSecretPresence(await commands.secretStatus(scope, [name]), name),
    enabled,
    retry: false,
  });
}
