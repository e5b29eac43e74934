// The context budget under the composer: how full the next turn's context is.
import { formatCompactCount } from '../format/numbers';

export interface ContextFigures {
  total_estimate?: number | null | undefined;
  soft_budget?: number | null | undefined;
  hard_capped?: boolean | null | undefined;
  compacted?: boolean | null | undefined;
}

export interface Meter {
  fill: number;
  tone: 'ok' | 'warn' | 'bad';
  label: string;
  description: string;
  flag: 'HARD CAP' | 'COMPACTED' | null;
  total: number;
  budget: number;
}

/** The meter, or null when the core gave no estimate or no budget. */
export function contextMeter(context: ContextFigures | null | undefined): Meter | null {
  const total = context?.total_estimate;
  const budget = context?.soft_budget;
  if (typeof total !== 'number' || typeof budget !== 'number' || !(budget > 0)) return null;
  const hard = context?.hard_capped === true;
  const compacted = context?.compacted === true;
  const ending = hard
    ? ' — at the hard cap; older turns are being dropped.'
    : compacted
      ? ' — older turns have been compacted into a summary.'
      : '.';
  return {
    fill: Math.min(1, Math.max(0, total / budget)),
    tone: hard ? 'bad' : compacted ? 'warn' : 'ok',
    label: `${formatCompactCount(total)}/${formatCompactCount(budget)} tokens`,
    description: `${Math.round(total)} of ${budget} tokens on the next turn${ending}`,
    flag: hard ? 'HARD CAP' : compacted ? 'COMPACTED' : null,
    total,
    budget,
  };
}
