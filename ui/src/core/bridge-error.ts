export type BridgeErrorKind =
  | 'unknown_operation'
  | 'bad_query'
  | 'transport'
  | 'busy'
  | 'decoding'
  | 'bad_status'
  | 'duplicate_request_id'
  | 'cancelled';

/** The interface's one error type for research-core requests. */
export class BridgeError extends Error {
  override readonly name = 'BridgeError';
  readonly kind: string;
  readonly status: number | null | undefined;
  readonly detail: string;

  constructor(kind: string, detail: string, status?: number | null) {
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
