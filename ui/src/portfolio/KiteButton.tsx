// The rail's "Kite" button: a one-step Kite login when both keys are stored and the session is not live.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { commands } from '../bridge/commands';
import { errorText } from '../bridge/error-text';
import { PORTFOLIO_KEY } from '../queries/keys';
import { useUnavailable } from '../ui/useUnavailable';
import { freshSession, KITE_API_KEY, KITE_API_SECRET, readKiteSession } from '../holdings/kite';
import { KITE_CREDENTIALS_KEY, KITE_STATUS_KEY } from '../holdings/keys';
import { readSecretPresence } from '../queries/secret-presence';

export const KITE_POLL_MS = 60_000;

/** Both Kite keys and the session, read only while the tab shows; the session is polled while the window is in the background too. */
export function useKiteReadiness(active: boolean) {
  const keys = useQuery({
    queryKey: [...KITE_CREDENTIALS_KEY, 'both'],
    queryFn: async () => {
      const answer = await commands.secretStatus('portfolio', [KITE_API_KEY, KITE_API_SECRET]);
      return readSecretPresence(answer, KITE_API_KEY).present && readSecretPresence(answer, KITE_API_SECRET).present;
    },
    enabled: active,
    retry: false,
  });
  const session = useQuery({
    queryKey: KITE_STATUS_KEY,
    queryFn: async () => readKiteSession(await commands.kiteStatus()),
    enabled: active,
    retry: false,
    refetchInterval: KITE_POLL_MS,
    refetchIntervalInBackground: true,
  });
  return keys.data === true && session.data !== undefined && !freshSession(session.data);
}

export function KiteButton({ active, onResult }: { active: boolean; onResult: (error: string | null) => void }) {
  const client = useQueryClient();
  const shown = useKiteReadiness(active);
  const [pending, setPending] = useState(false);
  const login = async () => {
    setPending(true);
    try {
      await commands.kiteLoginStart({ expectedUserId: null });
      onResult(null);
    } catch (failure) {
      onResult(errorText(failure));
    } finally {
      setPending(false);
      void client.invalidateQueries({ queryKey: KITE_STATUS_KEY });
      void client.invalidateQueries({ queryKey: PORTFOLIO_KEY });
    }
  };
  const button = useUnavailable(pending, pending, { onClick: () => void login() });
  if (!shown) return null;
  return (
    <button type="button" className="btn btn-small" {...button}>
      {pending ? 'Kite…' : 'Kite'}
    </button>
  );
}
