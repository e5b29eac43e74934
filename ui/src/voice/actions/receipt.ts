import { cutScalars, wellFormed } from '../text';

export type { ReceiptStatus } from '../../ops/voice-ops';

export const MAX_SUMMARY_LENGTH = 300;

/** A receipt's summary as the core accepts it: well formed, at most 300 scalar values. */
export function receiptSummary(text: string): string {
  return cutScalars(wellFormed(text), MAX_SUMMARY_LENGTH);
}
