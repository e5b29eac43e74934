// Pure rules of the "Since this research was filed" card. Changes here keep
// an ASCII "-" (negatives carry their own sign), unlike the scorecard.
import type { Freshness, SinceFiled, SinceFiledEvent } from '../../ops/schemas/research';
import { stageShortName } from '../stages';
import { sourceLine } from './audit-view';

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export const CHECK_TOOLTIP = 'Read the company\u2019s stored filings and the news wire for anything since this research was filed. It records what it finds and changes no number.';
export const FULL_REVISION_NOTE = 'Restart, in the header, opens a new revision.';

/** "+" for values of at least 0, one decimal and "%". */
export function sinceChange(value: number): string {
  return `${value >= 0 ? '+' : ''}${value.toFixed(1)}%`;
}

export function lastCheckedTs(sinceFiled: SinceFiled | null | undefined, freshness: Freshness | null | undefined): number | null {
  const ts = sinceFiled?.checked_ts ?? freshness?.last_checked_ts;
  return isNumber(ts) && ts > 0 ? ts : null;
}

export function priceMoveLine(freshness: Freshness | null | undefined): string | null {
  const price = freshness?.price_change_since_filed_pct;
  if (!isNumber(price)) return null;
  const index = freshness?.index_change_since_filed_pct;
  return `Since it was filed the share has moved ${sinceChange(price)}${isNumber(index) ? `, and the index ${sinceChange(index)}` : ''}.`;
}

export interface EventView {
  title: string;
  label: string | null;
  says: string | null;
  matches: string[];
}

export function eventView(event: SinceFiledEvent): EventView {
  const macro = event.kind === 'macro';
  return {
    title: macro ? event.headline : sourceLine(event.source, event.headline),
    label: event.event_label && event.event_label !== 'other' ? event.event_label : null,
    says: !macro && event.says ? event.says : null,
    matches: event.matches.map((match) => `Matched: ${match.label}`),
  };
}

export function agedStagesLine(sinceFiled: SinceFiled | null | undefined): string | null {
  const aged = sinceFiled?.aged_stages ?? [];
  if (aged.length === 0) return null;
  return `Parts of this research that predate these events: ${aged.map((row) => stageShortName(row.stage)).join(', ')}.`;
}

export function rereadTooltip(stages: readonly string[]): string {
  return `Reopen ${stages.map(stageShortName).join(', ')}. Every other stage and every receipt is kept, and the previous verdict stays on record. Nothing runs until you press Start.`;
}
