/** Every kind of failure a core request can end in (the host's list plus the page's own); callers branch on these. */
export const BRIDGE_ERROR_KINDS = [
  'unknown_operation',
  'bad_query',
  'transport',
  'busy',
  'decoding',
  'bad_status',
  'duplicate_request_id',
  'cancelled',
  // The page's own: a research turn that outlived its deadline.
  'timeout',
] as const;

export type BridgeErrorKind = (typeof BRIDGE_ERROR_KINDS)[number];

export function isBridgeErrorKind(value: unknown): value is BridgeErrorKind {
  return typeof value === 'string' && (BRIDGE_ERROR_KINDS as readonly string[]).includes(value);
}

/** The interface's one error type for research-core requests. */
export class BridgeError extends Error {
  override readonly name = 'BridgeError';
  readonly kind: BridgeErrorKind;
  readonly status: number | null | undefined;
  readonly detail: string;

  constructor(kind: BridgeErrorKind, detail: string, status?: number | null) {
    super(detail);
    this.kind = kind;
    this.detail = detail;
    this.status = status;
  }

  get isBusy(): boolean {
    return this.kind === 'busy';
  }
}

export const CANCELLED_DETAIL = 'Request cancelled.';

export function cancelledError(): BridgeError {
  return new BridgeError('cancelled', CANCELLED_DETAIL, null);
}

export function isBridgeError(value: unknown): value is BridgeError {
  return value instanceof BridgeError;
}
