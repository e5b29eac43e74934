// Stage findings are free-form objects written by the core's stage workers.
// They are walked by a fixed key order per stage and a few value shapes, so
// that unknown keys still show; nothing here is ever treated as markup.
import { formatNumber } from '../../format/numbers';
import type { Outcome } from '../../ui/outcomes';
import { newsAdjustment, type NewsAdjustmentView } from './news-adjustment';
import { newsHereRow, type NewsHereRow } from './news-here';

type Json = Record<string, unknown>;

export const STAGE_KEY_ORDER: Readonly<Record<string, readonly string[]>> = {
  mandate: ['description', 'revenue_segments', 'geography', 'earnings_model', 'key_products', 'recent_changes'],
  industry: [
    'five_forces',
    'market_share_pct',
    'industry_growth_pct',
    'maturity',
    'cyclicality',
    'tam',
    'market_definition',
    'competitors',
    'sector_kpis',
    'value_chain',
    'regulatory_notes',
  ],
  moat: ['rating', 'trend', 'durability_years', 'moat_sources', 'pricing_power', 'pricing_evidence', 'price_raise_5pct', 'revenue_engine', 'counter_evidence'],
  financials: [
    'revenue_cagr_3y_pct',
    'revenue_cagr_5y_pct',
    'earnings_cagr_3y_pct',
    'gross_margin_pct',
    'operating_margin_pct',
    'net_margin_pct',
    'roic_pct',
    'wacc_pct',
    'roic_vs_wacc',
    'cash_conversion_pct',
    'debt_to_equity',
    'interest_coverage',
    'share_count_trend',
    'accounting_flags',
    'period_comparison',
    'capital_allocation_notes',
  ],
  management: [
    'insider_ownership_pct',
    'institutional_ownership_pct',
    'promoter_pledging_pct',
    'related_party_txn_pct',
    'related_party_notes',
    'auditor',
    'auditor_tenure_years',
    'board_independence',
    'compensation_structure',
    'capital_allocation_record',
    'red_flags',
  ],
  valuation: [
    'fair_value_range',
    'upside_pct',
    'verdict',
    'current_pe',
    'pe_5y_avg',
    'peg_ratio',
    'peg_growth_rate_used',
    'peg_basis',
    'ev_ebitda',
    'pb',
    'implied_growth_pct',
    'scenarios',
    'peer_comparison',
    'news_adjustment',
    'base_normalisation',
    'key_assumptions',
    'what_would_change_the_verdict',
  ],
  premortem: ['premortem', 'top_risks', 'price_invalidation', 'bear_case', 'kill_criteria', 'bull_case_weaknesses', 'red_flags', 'base_rate_note'],
  catalysts: ['catalysts', 'monitorables', 'variant_view', 'consensus', 'upgrade_triggers', 'downgrade_triggers'],
  synthesis: ['synthesis', 'pros', 'cons', 'bear_base_bull', 'red_flags', 'monitorables'],
};

/** Keys shown as row cards when they hold at least one object. */
const ROW_KEYS = new Set([
  'revenue_segments',
  'geography',
  'top_risks',
  'scenarios',
  'peer_comparison',
  'catalysts',
  'monitorables',
  'pros',
  'cons',
  'bear_base_bull',
  'variant_view',
  'consensus',
  'period_comparison',
]);

/** Keys left out of the alphabetical pass: shown only where a stage lists them, or specially. */
const HIDDEN_KEYS = new Set([...ROW_KEYS, 'news_read', 'status', 'gaps', 'five_forces', 'fair_value_range', 'news_adjustment']);

const LABELS: Readonly<Record<string, string>> = {
  roic_pct: 'ROIC',
  wacc_pct: 'WACC',
  roic_vs_wacc: 'ROIC vs WACC',
  tam: 'Market size',
  peg_ratio: 'PEG',
  peg_basis: 'PEG basis',
  peg_growth_rate_used: 'PEG growth used',
  current_pe: 'P/E (current)',
  pe_5y_avg: 'P/E (5y avg)',
  ev_ebitda: 'EV/EBITDA',
  pb: 'P/B',
  revenue_cagr_3y_pct: 'Revenue CAGR 3y',
  revenue_cagr_5y_pct: 'Revenue CAGR 5y',
  earnings_cagr_3y_pct: 'Earnings CAGR 3y',
  gross_margin_pct: 'Gross margin',
  operating_margin_pct: 'Operating margin',
  net_margin_pct: 'Net margin',
  cash_conversion_pct: 'Cash conversion',
  debt_to_equity: 'Debt/equity',
  interest_coverage: 'Interest coverage',
  share_count_trend: 'Share count',
  upside_pct: 'Upside to base',
  implied_growth_pct: 'Implied growth',
  price_invalidation: 'Price invalidation',
  insider_ownership_pct: 'Insider ownership',
  institutional_ownership_pct: 'Institutional ownership',
  promoter_pledging_pct: 'Promoter pledging',
  related_party_txn_pct: 'Related-party txns',
  auditor_tenure_years: 'Auditor tenure',
  market_share_pct: 'Market share',
  industry_growth_pct: 'Industry growth',
  durability_years: 'Durability (years)',
  bear_base_bull: 'Bear / Base / Bull',
  fair_value_range: 'Fair value',
  top_risks: 'Top risks',
  kill_criteria: 'Kill criteria',
  bull_case_weaknesses: 'Bull-case weaknesses',
  base_rate_note: 'Base rate',
  bear_case: 'Bear case',
  key_assumptions: 'Key assumptions',
  what_would_change_the_verdict: 'What would change the verdict',
  upgrade_triggers: 'Upgrade triggers',
  downgrade_triggers: 'Downgrade triggers',
};

/** A key's display label: the fixed label, else its words capitalised without a whole word "Pct". */
export function findingLabel(key: string): string {
  const fixed = Object.prototype.hasOwnProperty.call(LABELS, key) ? LABELS[key] : undefined;
  if (fixed !== undefined) return fixed;
  return key
    .split('_')
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .filter((word) => word !== 'Pct' && word !== '')
    .join(' ');
}

const isObject = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);
const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const isText = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

/** A number as findings show it: one decimal and "%" for "_pct" keys, else at most two decimals. */
export function findingNumber(key: string, value: number): string {
  const shown = formatNumber(value, key.endsWith('_pct') ? 1 : 2);
  // A small negative that rounds to nothing reads as plain zero.
  const unsigned = shown === '-0' ? '0' : shown;
  return key.endsWith('_pct') ? `${unsigned}%` : unsigned;
}

export interface Force {
  label: string;
  wording: string;
  /** The bar's width in percent (20 per point of the digit shown), clamped to 0..100; null without a digit. */
  widthPct: number | null;
  outcome: Outcome;
}

export interface RowCard {
  title: string;
  figures: Array<{ label: string; value: string }>;
  lines: Array<{ label: string; value: string }>;
  paragraphs: string[];
}

export type FindingItem =
  | { kind: 'narrative'; key: string; label: string; text: string }
  | { kind: 'kv'; key: string; label: string; value: string }
  | { kind: 'bullets'; key: string; label: string; items: string[] }
  | { kind: 'forces'; key: string; label: string; forces: Force[] }
  | { kind: 'fairValue'; key: string; label: string; bear: number; base: number; bull: number }
  | { kind: 'rows'; key: string; label: string; rows: RowCard[] }
  | { kind: 'news'; key: string; rows: NewsHereRow[] }
  | { kind: 'newsAdjustment'; key: string; view: NewsAdjustmentView };

export type Findings = { kind: 'empty' } | { kind: 'abstained'; gaps: RowCard[] | string | null } | { kind: 'items'; items: FindingItem[] };

const FORCES = ['rivalry', 'new_entrants', 'substitutes', 'buyer_power', 'supplier_power'] as const;
const DIGIT_IN_PARENTHESES = /\((-?\d+(?:\.\d+)?)\)/;

function forceOutcome(digit: number): Outcome {
  if (digit < 2) return 'supported';
  if (digit < 4) return 'bounded';
  return 'exception';
}

export function force(key: string, value: unknown): Force | null {
  let wording: string;
  if (isNumber(value)) {
    const shown = String(Math.round(value) || 0);
    wording = value < 2 ? `Weak (${shown})` : value < 4 ? `Moderate (${shown})` : `Strong (${shown})`;
  } else if (isText(value)) {
    wording = value.charAt(0).toUpperCase() + value.slice(1);
  } else {
    return null;
  }
  // The bar follows the digit the wording shows; a digit outside 0..5 still fits the track.
  const match = DIGIT_IN_PARENTHESES.exec(wording);
  const digit = match ? Number(match[1]) : null;
  return {
    label: findingLabel(key),
    wording,
    widthPct: digit === null ? null : Math.min(100, Math.max(0, digit * 20)),
    outcome: digit === null ? 'neutral' : forceOutcome(digit),
  };
}

const TITLE_KEYS = ['name', 'segment', 'region', 'risk', 'event', 'metric', 'point', 'flag', 'driver', 'claim', 'headline', 'form'];
const LONG_ROW_TEXT = 160;
const LONG_TEXT = 140;

export function rowCard(record: Json): RowCard {
  const titleKey = TITLE_KEYS.find((key) => isText(record[key])) ?? Object.keys(record).find((key) => isText(record[key]));
  const title = titleKey === undefined ? '' : (record[titleKey] as string);
  const card: RowCard = { title, figures: [], lines: [], paragraphs: [] };
  for (const [key, value] of Object.entries(record)) {
    if (key === titleKey || value === null || value === title) continue;
    if (isNumber(value)) card.figures.push({ label: findingLabel(key), value: findingNumber(key, value) });
    else if (isText(value) && value.length >= LONG_ROW_TEXT) card.paragraphs.push(`${findingLabel(key)}: ${value}`);
    else if (isText(value)) card.lines.push({ label: findingLabel(key), value });
  }
  return card;
}

/** The object entries of a value: a list's objects, or a single object. */
function objectEntries(value: unknown): Json[] {
  if (isObject(value)) return [value];
  return Array.isArray(value) ? value.filter(isObject) : [];
}

function fairValue(value: unknown): { bear: number; base: number; bull: number } | null {
  if (!isObject(value)) return null;
  const { bear, base, bull } = value;
  return isNumber(bear) && isNumber(base) && isNumber(bull) ? { bear, base, bull } : null;
}

function item(key: string, value: unknown): FindingItem | null {
  const label = findingLabel(key);
  if (key === 'news_read') {
    const rows = objectEntries(value).map((row) => newsHereRow(row, findingLabel));
    return rows.length > 0 ? { kind: 'news', key, rows } : null;
  }
  if (key === 'news_adjustment' && isObject(value)) return { kind: 'newsAdjustment', key, view: newsAdjustment(value) };
  if (key === 'five_forces' && isObject(value)) {
    const forces = FORCES.map((name) => force(name, value[name])).filter((entry): entry is Force => entry !== null);
    return forces.length > 0 ? { kind: 'forces', key, label: 'Five forces', forces } : null;
  }
  if (key === 'fair_value_range') {
    const range = fairValue(value);
    if (range) return { kind: 'fairValue', key, label: 'Fair value (Stage 6)', ...range };
  }
  if (ROW_KEYS.has(key)) {
    const records = objectEntries(value);
    if (records.length > 0) return { kind: 'rows', key, label, rows: records.map(rowCard) };
  }
  if (isText(value)) return value.length > LONG_TEXT ? { kind: 'narrative', key, label, text: value } : { kind: 'kv', key, label, value };
  if (isNumber(value)) return { kind: 'kv', key, label, value: findingNumber(key, value) };
  if (Array.isArray(value) && value.length > 0) {
    if (value.every((entry) => typeof entry === 'string')) {
      const items = value.filter(isText);
      return items.length > 0 ? { kind: 'bullets', key, label, items } : null;
    }
    const records = value.filter(isObject);
    if (records.length > 0) return { kind: 'rows', key, label, rows: records.map(rowCard) };
  }
  return null;
}

/** Reads `findings_json`: an object, or its JSON text. Anything else is nothing readable. */
export function readFindings(raw: unknown): Json | null {
  let value = raw;
  if (typeof raw === 'string') {
    try {
      value = JSON.parse(raw) as unknown;
    } catch {
      return null;
    }
  }
  return isObject(value) && Object.keys(value).length > 0 ? value : null;
}

/** The keys of a findings object in the order they are shown. */
export function findingKeys(stage: string, findings: Json): string[] {
  const listed = Object.prototype.hasOwnProperty.call(STAGE_KEY_ORDER, stage) ? (STAGE_KEY_ORDER[stage] ?? []) : [];
  const present = (key: string) => Object.prototype.hasOwnProperty.call(findings, key);
  const rest = Object.keys(findings)
    .filter((key) => !listed.includes(key) && !HIDDEN_KEYS.has(key))
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return [...listed.filter(present), ...rest, ...(present('news_read') ? ['news_read'] : [])];
}

export function stageFindings(stage: string, raw: unknown): Findings {
  const findings = readFindings(raw);
  if (findings === null) return { kind: 'empty' };
  if (findings.status === 'insufficient_data') {
    const gaps = findings.gaps;
    const records = objectEntries(gaps);
    return { kind: 'abstained', gaps: typeof gaps === 'string' ? gaps : records.length > 0 ? records.map(rowCard) : null };
  }
  const items = findingKeys(stage, findings)
    .map((key) => item(key, findings[key]))
    .filter((entry): entry is FindingItem => entry !== null);
  return { kind: 'items', items };
}
