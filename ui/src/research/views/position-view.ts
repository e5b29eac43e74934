// Pure rules of the "Your position" card: which holding is the subject's,
// where the levels come from, and the texts that read the price against the
// year's range and the dossier's fair-value range.
import { formatMoney, formatTwoDecimals, MINUS } from '../../format/numbers';
import type { Holding, MarketLevelsAnswer } from '../../ops/schemas/portfolio';
import type { ResearchSubjectAnswer, Stage } from '../../ops/schemas/research';
import { bandReading } from './range-geometry';

export type LevelsDays = 100 | 200;

export const OVERVIEW_FRESH_MS = 120_000;
export const LEVELS_FRESH_MS = 300_000;

export const marketLevelsKey = (subject: string, exchange: string, days: LevelsDays) => ['market', 'levels', subject, exchange, days] as const;

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const same = (a: string | undefined, b: string) => (a ?? '').toLowerCase() === b.toLowerCase();

/**
 * The subject's holding: symbol equal ignoring case and, when the dossier has
 * an exchange, that exchange too. Rows on more than one exchange name no
 * single position, so they give none.
 */
export function subjectHolding(holdings: readonly Holding[], subject: string, exchange: string | null | undefined): Holding | null {
  const matches = holdings.filter((row) => same(row.symbol, subject) && (!exchange || same(row.exchange, exchange)));
  const exchanges = new Set(matches.map((row) => (row.exchange ?? '').toLowerCase()));
  return matches.length > 0 && exchanges.size <= 1 ? (matches[0] ?? null) : null;
}

/** The exchange the levels are read on: the dossier's, else the holding's; none means no read. */
export function levelsExchange(dossierExchange: string | null | undefined, holding: Holding | null): string | null {
  return dossierExchange || holding?.exchange || null;
}

export function priceSourceChip(source: string | null | undefined): string {
  switch (source) {
    case 'live':
      return 'live price';
    case 'spot':
    case 'quote':
      return 'quote';
    case 'close':
      return 'daily close — not a live price';
    case 'stored':
      return 'last broker sync — nothing newer available';
    default:
      return 'price source unknown';
  }
}

/** "+" or "−", the absolute value with `decimals` places, and "%". */
export function signedPercent(value: number, decimals: number): string {
  return `${value < 0 ? MINUS : '+'}${Math.abs(value).toFixed(decimals)}%`;
}

export interface Figure {
  label: string;
  value: string;
}

export function positionFigures(holding: Holding): Figure[] {
  return [
    { label: 'Avg cost', value: formatMoney(holding.avg_cost, holding.currency) },
    { label: 'Price', value: formatMoney(holding.price, holding.price_currency || holding.currency) },
    { label: 'Qty', value: formatTwoDecimals(holding.qty) },
    { label: 'Unrealised', value: isNumber(holding.gain_pct) ? signedPercent(holding.gain_pct, 2) : '—' },
  ];
}

/** A levels answer that holds figures: `ok` not false and no `error`. */
export const levelsUsable = (levels: MarketLevelsAnswer): boolean => levels.ok !== false && !levels.error;

export function levelFigures(levels100: MarketLevelsAnswer, levels200: MarketLevelsAnswer | undefined, holding: Holding): Figure[] {
  const currencyOf = (levels: MarketLevelsAnswer | undefined) => levels?.currency || holding.currency || 'INR';
  const money = (value: number | undefined, levels: MarketLevelsAnswer | undefined) => formatMoney(value, currencyOf(levels));
  return [
    { label: '52-week high', value: money(levels100.high_52w, levels100) },
    { label: '52-week low', value: money(levels100.low_52w, levels100) },
    { label: '100-day high', value: money(levels100.recent_high, levels100) },
    { label: '200-day high', value: money(levels200 && levelsUsable(levels200) ? levels200.recent_high : undefined, levels200) },
  ];
}

export function basisNote(levels: MarketLevelsAnswer): string {
  const extremes = levels.basis === 'ohlc' ? 'Extremes from intraday highs and lows' : 'Extremes from closing prices only — the true intraday high is higher';
  const span = isNumber(levels.window_days) ? `${levels.window_days} days of bars` : 'an unknown span';
  return `${extremes}, over ${span} from ${levels.provider || 'the provider'}.`;
}

export function refusedLevelsText(error: string | null | undefined): string {
  return `No price history for the range — ${error || 'the provider returned none'}. Nothing here is inferred from the last price.`;
}

/** The price the card reads: the holding's, else the levels' last close. */
export function cardPrice(holding: Holding, levels: MarketLevelsAnswer | undefined): number | null {
  if (isNumber(holding.price)) return holding.price;
  return isNumber(levels?.last_close) ? levels.last_close : null;
}

export interface FairValueRange {
  bear: number;
  base: number;
  bull: number;
}

export interface ValuationFindings {
  range: FairValueRange | null;
  upsidePct: number | null;
  verdict: string | null;
}

const asObject = (value: unknown): Record<string, unknown> | null =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;

/** A stage's findings as an object; a text is read as JSON and nothing else. */
function findingsOf(stage: Stage | undefined): Record<string, unknown> | null {
  const raw = stage?.findings_json;
  if (typeof raw !== 'string') return asObject(raw);
  try {
    return asObject(JSON.parse(raw));
  } catch {
    return null;
  }
}

/** The fair-value range, upside and verdict the valuation stage filed; the verdict falls back to the computed one. */
export function valuationFindings(answer: Pick<ResearchSubjectAnswer, 'stages' | 'verdict'>): ValuationFindings {
  const findings = findingsOf(answer.stages.find((stage) => stage.key === 'valuation'));
  const range = asObject(findings?.['fair_value_range']);
  const [bear, base, bull] = [range?.['bear'], range?.['base'], range?.['bull']];
  const upside = findings?.['upside_pct'];
  const verdict = findings?.['verdict'];
  return {
    range: isNumber(bear) && isNumber(base) && isNumber(bull) ? { bear, base, bull } : null,
    upsidePct: isNumber(upside) ? upside : null,
    verdict: typeof verdict === 'string' ? verdict : (answer.verdict?.computed?.valuation_verdict ?? null),
  };
}

export const NO_RANGE_TEXT =
  'This dossier has not filed a fair-value range yet, so there is nothing to call your entry cheap or rich against. Run Stage 6 — Valuation.';
export const RANGE_FOOT = "Stage 6's range, not a target. Informational assessment, not investment advice.";

export interface RangeReadingInput {
  range: FairValueRange;
  price: number | null;
  entry: number | null;
  upsidePct: number | null;
  /** Formats money in the card's price currency. */
  money: (value: number) => string;
}

export interface RangeReading {
  upside: string | null;
  priceLine: string | null;
  entryLine: string | null;
}

/** "At ₹1,718.40 the price sits between bear and base — under its base case, with +12.3% to base." and the entry's line. */
export function rangeReading({ range, price, entry, upsidePct, money }: RangeReadingInput): RangeReading {
  const upside = upsidePct === null ? null : signedPercent(upsidePct, 1);
  const { bear, base, bull } = range;
  let priceLine: string | null = null;
  if (price !== null) {
    const { band, reading } = bandReading(price, bear, base, bull);
    priceLine = `At ${money(price)} the price sits ${band} — ${reading}${upside === null ? '' : `, with ${upside} to base`}.`;
  }
  const entryLine = entry === null ? null : `You bought at ${money(entry)} — ${bandReading(entry, bear, base, bull).band}.`;
  return { upside, priceLine, entryLine };
}

/** "Dossier verdict": its first letter capitalised, else "unclear". */
export function verdictWord(verdict: string | null): string {
  return verdict ? verdict.charAt(0).toUpperCase() + verdict.slice(1) : 'unclear';
}
