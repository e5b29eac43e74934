// The ChatGPT approval of providers that sign in instead of taking a key:
// polling, expiry and what the block shows, as pure rules.
export const APPROVAL_POLL_MS = 2_000;
export const APPROVAL_WAIT_CAP_MS = 15 * 60 * 1000;
export const EXPIRED_TEXT = 'Approval expired. Sign in again.';
export const STATUS_FAILED_TEXT = 'Approval status could not be checked. Try again.';
export const LOGIN_NOT_STARTED_TEXT = 'Sign-in did not start.';
export const APPROVED_TEXT = 'ChatGPT approval confirmed.';
export const PENDING_TEXT = 'Approve in your browser. This screen updates when approval is saved.';

export interface ApprovalAnswer {
  status: string;
  expires_at: number | null;
  detail: string | null;
}

const field = (value: unknown, key: string): unknown =>
  typeof value === 'object' && value !== null ? (value as Record<string, unknown>)[key] : undefined;

export function readApproval(value: unknown): ApprovalAnswer {
  const status = field(value, 'status');
  const expires = field(value, 'expires_at');
  const detail = field(value, 'detail');
  return {
    status: typeof status === 'string' ? status : 'signed_out',
    expires_at: typeof expires === 'number' && Number.isFinite(expires) ? expires : null,
    detail: typeof detail === 'string' ? detail : null,
  };
}

/** Poll while pending, unchecked errors aside, until 15 s past the expiry the core gave. */
export function shouldPoll(answer: ApprovalAnswer | undefined, queryFailed: boolean, nowMs: number): boolean {
  if (!answer || queryFailed || answer.status !== 'pending' || answer.expires_at === null) return false;
  return nowMs < (answer.expires_at + 15) * 1000;
}

/**
 * How long a pending episode may wait before it counts as expired: until the
 * core's expiry, and never more than 15 minutes; 0 when already past.
 */
export function expiryDelay(expiresAt: number, nowMs: number): number {
  const left = expiresAt * 1000 - nowMs;
  return left <= 0 ? 0 : Math.min(left, APPROVAL_WAIT_CAP_MS);
}

export interface ApprovalInputs {
  answer: ApprovalAnswer | undefined;
  queryFailed: boolean;
  loadingFirst: boolean;
  loginBusy: boolean;
  loginError: string | null;
  expired: boolean;
}

export interface ApprovalView {
  approved: boolean;
  pending: boolean;
  status: string;
  detail: string | null;
  buttonLabel: string;
  buttonDisabled: boolean;
}

export function approvalView(inputs: ApprovalInputs): ApprovalView {
  const { answer, queryFailed, loginBusy, loginError, expired } = inputs;
  const noError = !queryFailed && loginError === null;
  const approved = answer?.status === 'approved' && noError;
  const pending = loginBusy || (answer?.status === 'pending' && !queryFailed && !expired);
  const status = expired ? 'expired' : (answer?.status ?? 'signed_out');
  const detail =
    loginError ?? (expired ? EXPIRED_TEXT : queryFailed ? STATUS_FAILED_TEXT : (answer?.detail ?? null));
  const buttonLabel = pending
    ? 'Waiting for approval…'
    : status === 'expired' || status === 'failed'
      ? 'Retry ChatGPT sign-in'
      : 'Sign in with ChatGPT';
  return { approved, pending, status, detail, buttonLabel, buttonDisabled: pending || inputs.loadingFirst };
}
