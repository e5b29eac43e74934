// Pure rules of the news read under the verdict: per item a source line and a
// detail line worded through the brief's own `words` table.
import type { PlainNewsBrief, PlainNewsItem } from '../../ops/schemas/research';
import { sourceLine } from './audit-view';

export interface NewsReadItem {
  source: string;
  detail: string;
  why: string | null;
  priceMove: string | null;
}

export interface NewsReadView {
  says: string;
  items: NewsReadItem[];
  more: string | null;
  effects: string[];
}

type Words = PlainNewsBrief['words'];

function wording(item: PlainNewsItem, words: Words): string {
  const parts: string[] = [];
  const sureKey = item.sure === 'unconfirmed' ? 'rumoured' : item.sure;
  const sure = words.sure[sureKey];
  if (sure) parts.push(sure);
  const effect = words.effect[item.effect];
  if (effect) parts.push(effect);
  if (item.touches.length > 0) parts.push(`touches ${item.touches.map((code) => words.touches[code] || code).join(', ')}`);
  if (item.moved_value) parts.push('moved the value estimate');
  if (item.market_disagrees) parts.push('the market moved the other way');
  return parts.join('; ');
}

export function newsReadItem(item: PlainNewsItem, words: Words): NewsReadItem {
  const detail = [(item.published ?? '').slice(0, 10), item.event ?? '', wording(item, words)].filter((part) => part !== '').join(' \u00b7 ');
  return { source: sourceLine(item.source, item.headline), detail, why: item.why || null, priceMove: item.price_move || null };
}

/** The news read, or null when the brief has nothing to say. */
export function newsRead(brief: PlainNewsBrief | null | undefined): NewsReadView | null {
  if (!brief || brief.says.trim() === '') return null;
  const effects = [brief.value_effect, brief.score_effect, brief.coverage].map((note) => note?.says ?? '').filter((says) => says !== '');
  return {
    says: brief.says,
    items: brief.items.map((item) => newsReadItem(item, brief.words)),
    more: brief.more > 0 ? `${brief.more} more in the stages below.` : null,
    effects,
  };
}
