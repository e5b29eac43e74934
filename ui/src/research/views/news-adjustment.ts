// "News and the value estimate": how a stage's numbers took the news. The
// object is a model worker's, so every field is read tolerantly.
import { sinceChange } from './since-filed-view';

export interface NewsAdjustmentView {
  lede: string;
  effect: string | null;
  lines: string[];
}

const textOf = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : null);

export function newsAdjustment(adjustment: Record<string, unknown>): NewsAdjustmentView {
  const applied = typeof adjustment.applied === 'string' && adjustment.applied.toLowerCase() === 'yes';
  const effect = adjustment.effect_on_base_pct;
  const lines: string[] = [];
  for (const [label, key] of [
    ['Rests on', 'basis'],
    ['Scenario', 'scenario'],
    ['Confidence', 'confidence'],
  ] as const) {
    const value = textOf(adjustment[key]);
    if (value !== null) lines.push(`${label}: ${value}`);
  }
  return {
    lede: applied ? 'News moved the numbers.' : 'News was considered, and the numbers were left alone.',
    effect: applied && typeof effect === 'number' && Number.isFinite(effect) ? `Effect on the middle case: ${sinceChange(effect)}` : null,
    lines,
  };
}
