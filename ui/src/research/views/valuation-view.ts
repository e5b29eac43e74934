// Pure rules of "Core valuation": the blocks the core computed, in order of
// name, and the alert shown when there is no answer to show.
import { formatTwoDecimals } from '../../format/numbers';
import { valuationZone } from '../../ops/labels';
import type { ValuationAnswer } from '../../ops/schemas/research';

export const VALUATION_FRESH_MS = 60_000;
export const researchValuationKey = (subject: string) => ['research', 'valuation', subject] as const;

export const VALUATION_FOOT =
  'Arithmetic over stored statements and the inputs the core could resolve. Informational assessment, not investment advice.';
export const NO_BLOCKS_TEXT = 'The core returned no valuation blocks for this subject.';

export interface ValuationBlockView {
  key: string;
  name: string;
  /** The zone or the value; null when the block abstained. */
  figure: string | null;
  /** Why there is no value: the block's reason, else "abstained". */
  reason: string | null;
  needs: string | null;
}

export function valuationBlocks(screens: ValuationAnswer['screens']): ValuationBlockView[] {
  return Object.keys(screens)
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
    .map((key) => {
      const screen = screens[key]!;
      const { zone, value } = valuationZone(screen);
      const figure = value === null ? null : zone ? zone.map(formatTwoDecimals).join(' – ') : formatTwoDecimals(value);
      return {
        key,
        name: key.replaceAll('_', ' '),
        figure,
        reason: value === null ? screen.reason || 'abstained' : null,
        needs: screen.missing.length > 0 ? `needs: ${screen.missing.join(', ')}` : null,
      };
    });
}

export interface ValuationReadState {
  connected: boolean;
  answer: ValuationAnswer | undefined;
  /** The failed read's message, when the read failed. */
  failure: string | null;
}

/** The alert for a read that has no blocks to show. */
export function valuationAlert({ connected, answer, failure }: ValuationReadState): string {
  if (!connected) return 'The engine is unavailable. Reconnect, then retry the valuation read.';
  if (failure !== null) return `Could not load valuation blocks. ${failure}`;
  if (answer && !answer.ok) return 'The core could not return valuation blocks. Retry the read.';
  return 'Valuation blocks have not loaded.';
}
