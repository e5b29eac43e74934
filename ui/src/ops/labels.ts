// Labels the research screens derive from dossier answers.
import type { PlainNewsBrief, PlainNewsItem, ValuationScreen } from './schemas/research';

export type DossierStatusLabel =
  | 'on hold'
  | 'in progress'
  | 'complete · out of date'
  | 'complete · news since'
  | 'complete';

export function dossierStatusLabel(dossier: {
  status?: string | undefined;
  freshness?: { state: string } | null | undefined;
}): DossierStatusLabel {
  if (dossier.status === 'invalidated') return 'on hold';
  if (dossier.status !== 'complete') return 'in progress';
  const state = dossier.freshness?.state;
  if (state === 'out_of_date') return 'complete · out of date';
  if (state === 'new_since_filed') return 'complete · news since';
  return 'complete';
}

/** A quotation with its source: `Source: “text”` when the source is blank. */
export function quotationLabel(source: string | null | undefined, quoted: string): string {
  const named = (source ?? '').trim();
  return `${named || 'Source'}: “${quoted}”`;
}

/** One news item in plain words, through the brief's word tables. */
export function plainNewsLine(item: PlainNewsItem, words: PlainNewsBrief['words']): string {
  const parts: string[] = [];
  const sure = words.sure[item.sure === 'unconfirmed' ? 'rumoured' : item.sure];
  if (sure) parts.push(sure);
  const effect = words.effect[item.effect];
  if (effect) parts.push(effect);
  const touched = item.touches.map((key) => words.touches[key]).filter((word): word is string => Boolean(word));
  if (touched.length > 0) parts.push(`touches ${touched.join(', ')}`);
  if (item.moved_value) parts.push('moved the value estimate');
  if (item.market_disagrees) parts.push('the market moved the other way');
  return parts.join('; ');
}

export interface ValuationZone {
  /** [low, median, high] when all three are known. */
  zone: readonly [number, number, number] | null;
  value: number | null;
}

/** A screen's value zone: each bound from the sensitivity when it holds it, else from the screen itself. */
export function valuationZone(screen: ValuationScreen): ValuationZone {
  const sensitivity = screen.detail?.sensitivity;
  const low = sensitivity?.low ?? screen.low;
  const median = sensitivity?.median ?? screen.median;
  const high = sensitivity?.high ?? screen.high;
  const zone = low !== undefined && median !== undefined && high !== undefined ? ([low, median, high] as const) : null;
  return { zone, value: screen.value ?? null };
}
