// The ChatGPT approval state for the block that shows it: read when shown,
// polled while pending, expired after at most 15 minutes of waiting.
import { useQuery } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import { CODEX_DEVICE_URL } from '../../catalogue/providers';
import { operations } from '../../ops/operations';
import { CODEX_STATUS_KEY } from '../../queries/keys';
import {
  APPROVAL_POLL_MS,
  approvalView,
  expiryDelay,
  LOGIN_NOT_STARTED_TEXT,
  readApproval,
  shouldPoll,
  type ApprovalView,
} from './approval';

export interface CodexApproval extends ApprovalView {
  /** The code to enter on OpenAI's page, while the approval is pending. */
  code: string | null;
  signIn(): Promise<void>;
}

const field = (value: unknown, key: string): unknown =>
  typeof value === 'object' && value !== null ? (value as Record<string, unknown>)[key] : undefined;

export function useCodexApproval(): CodexApproval {
  const query = useQuery({
    queryKey: CODEX_STATUS_KEY,
    queryFn: async () => readApproval(await commands.codexAuthStatus()),
    retry: false,
    staleTime: 0,
    refetchInterval: (current) =>
      shouldPoll(current.state.data, current.state.status === 'error', Date.now()) ? APPROVAL_POLL_MS : false,
  });
  const [expired, setExpired] = useState(false);
  const [code, setCode] = useState<string | null>(null);
  const [loginError, setLoginError] = useState<string | null>(null);
  const [loginBusy, setLoginBusy] = useState(false);
  const { refetch } = query;

  // One expiry timer per pending episode, keyed by the expiry the core gave.
  const answer = query.data;
  const episode = answer?.status === 'pending' && answer.expires_at !== null ? answer.expires_at : null;
  useEffect(() => {
    if (episode === null) {
      setExpired(false);
      return undefined;
    }
    const delay = expiryDelay(episode, Date.now());
    if (delay === 0) {
      setExpired(true);
      return undefined;
    }
    setExpired(false);
    const timer = setTimeout(() => {
      setExpired(true);
      void refetch();
    }, delay);
    return () => clearTimeout(timer);
  }, [episode, refetch]);

  const signIn = async () => {
    setCode(null);
    setLoginError(null);
    setLoginBusy(true);
    try {
      const login = await operations.codexLogin();
      if (login.ok === false) {
        const error = field(login, 'error');
        throw new Error(typeof error === 'string' && error !== '' ? error : LOGIN_NOT_STARTED_TEXT);
      }
      const userCode = field(login, 'user_code');
      if (typeof userCode === 'string' && userCode !== '') setCode(userCode);
      if (field(login, 'url') === CODEX_DEVICE_URL) {
        await commands.openExternal(CODEX_DEVICE_URL).catch((failure: unknown) => setLoginError(errorText(failure)));
      }
    } catch (failure) {
      setLoginError(errorText(failure));
    } finally {
      setLoginBusy(false);
      await refetch();
    }
  };

  const view = approvalView({
    answer,
    queryFailed: query.isError,
    loadingFirst: query.isPending,
    loginBusy,
    loginError,
    expired,
  });
  return { ...view, code: answer?.status === 'pending' ? code : null, signIn };
}
