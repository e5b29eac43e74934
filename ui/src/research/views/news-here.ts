// "What the news did here": one line per news row a stage worker read. The
// rows come from a model worker, so every field is read tolerantly.
import { sourceLine } from './audit-view';

export const NOTHING_MOVED = 'Nothing in the news moved this stage.';

const STATUS_WORDS: Readonly<Record<string, string>> = {
  confirmed: 'Confirmed by the company or a regulator',
  reported: 'Reported by the press',
  rumoured: 'Unconfirmed',
};

const DIRECTION_WORDS: Readonly<Record<string, string>> = {
  positive: 'read as favourable',
  negative: 'read as unfavourable',
  neutral: 'no clear effect',
};

export type NewsHereRow = { kind: 'none' } | { kind: 'item'; source: string; detail: string; soWhat: string | null };

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const lower = (value: unknown): string => text(value).trim().toLowerCase();
const word = (table: Readonly<Record<string, string>>, key: string): string => (Object.prototype.hasOwnProperty.call(table, key) ? (table[key] ?? '') : '');

/** One row; `label` gives the display label of the field the news affects. */
export function newsHereRow(row: Record<string, unknown>, label: (key: string) => string): NewsHereRow {
  if (lower(row.status) === 'none_material') return { kind: 'none' };
  const affects = text(row.affects) || text(row.field);
  const parts = [
    text(row.published).slice(0, 10),
    word(STATUS_WORDS, lower(row.status)),
    word(DIRECTION_WORDS, lower(row.direction)),
    affects !== '' && affects.trim().toLowerCase() !== 'none' ? `affects ${label(affects).toLowerCase()}` : '',
    lower(row.reaction_read) === 'market_disagrees' ? 'the market moved the other way' : '',
  ];
  const soWhat = text(row.so_what).trim();
  return {
    kind: 'item',
    source: sourceLine(text(row.source), text(row.headline)),
    detail: parts.filter((part) => part !== '').join(' \u00b7 '),
    soWhat: soWhat === '' ? null : soWhat,
  };
}
