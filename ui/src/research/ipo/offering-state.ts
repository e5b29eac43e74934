// The offering state read from `ipo.state` and the other offering answers,
// normalised record by record through the tolerant readers.
import { normaliseSavedOffering, type SavedOffering } from './candidates';
import { titleCase } from './display';
import type { IpoStageRecord } from './ipo-stages';
import { isRecord, type Loose, readFlag, readNumber, readRecord, readText, readTextList, recordList } from './readers';

export interface IpoTerms {
  status: string | null;
  openDate: string | null;
  closeDate: string | null;
  listingDate: string | null;
  priceFloor: number | null;
  priceCap: number | null;
  finalIssuePrice: number | null;
  faceValue: number | null;
  lotSize: number | null;
  issueAmount: number | null;
  freshIssueAmount: number | null;
  ofsAmount: number | null;
  sizeUnit: 'cr' | null;
  currency: string | null;
  registrar: string | null;
}

export interface IpoEvent {
  id: string;
  label: string | null;
  eventType: string;
  effectiveAt: string | null;
  official: boolean | null;
}

export interface IpoFinancialRow {
  metricKey: string;
  rawLabel: string | null;
  fiscalLabel: string | null;
  basis: string | null;
  value: number | null;
  normalizedValue: number | null;
  currency: string | null;
  scale: string | null;
  audited: boolean | null;
  restated: boolean | null;
  verificationStatus: string | null;
  sourceUrl: string | null;
  sourcePage: number | null;
}

export interface IpoComparison {
  comparison: string;
  metric: string;
  currentPeriod: string | null;
  previousPeriod: string | null;
  growthPct: number | null;
}

export interface IpoDriver {
  metric: string | null;
  category: string;
  narrative: string | null;
  recurrence: string | null;
  durability: string | null;
  cashNature: string | null;
  origin: string | null;
  confidence: number | null;
}

export interface IpoQualityFlag {
  title: string;
  severity: string | null;
  detail: string | null;
  temporary: boolean;
}

export interface IpoValuation {
  marketCapLow: number | null;
  marketCapHigh: number | null;
  currency: string | null;
  normalisedEps: number | null;
  peLow: number | null;
  peHigh: number | null;
  earningsBasis: string | null;
  assessment: string | null;
  assumptions: string[];
  gmpExcluded: boolean;
}

export interface IpoSynthesis {
  thesis: string | null;
  durabilitySummary: string | null;
  valuationSummary: string | null;
  governanceSummary: string | null;
  confidenceSummary: string | null;
}

export interface IpoSubscription {
  provisional: boolean | null;
  asOf: string | null;
  multiples: { label: string; value: number }[];
}

export interface IpoGmpQuote {
  provider: string | null;
  quoteType: string;
  value: number | null;
  currency: string | null;
  asOf: string | null;
  verificationStatus: string | null;
}

export interface IpoEvidence {
  claim: string;
  sourceUrl: string | null;
  title: string | null;
  sourceTier: string | null;
  publishedAt: string | null;
  verification: string | null;
}

export interface IpoState {
  ok: boolean | null;
  offering: SavedOffering | null;
  dossier: { status: string | null; stageCursor: string | null } | null;
  stages: IpoStageRecord[];
  terms: IpoTerms | null;
  timeline: IpoEvent[];
  financials: IpoFinancialRow[];
  comparisons: IpoComparison[];
  drivers: IpoDriver[];
  flags: IpoQualityFlag[];
  valuation: IpoValuation | null;
  synthesis: IpoSynthesis | null;
  subscriptions: IpoSubscription[];
  gmp: IpoGmpQuote[];
  evidence: IpoEvidence[];
  gaps: string[];
  warnings: string[];
}

const AMOUNT_KEYS = ['issue_amount', 'total_issue_value', 'issue_size', 'fresh_issue_amount', 'fresh_issue_value', 'ofs_amount', 'ofs_value'];
const CRORE_KEYS = ['total_cr', 'fresh_issue_cr', 'ofs_cr'];

function termsOf(root: Loose): IpoTerms | null {
  const raw = root['terms'];
  let t: Loose | null = Array.isArray(raw) ? (recordList(raw)[0] ?? null) : isRecord(raw) ? raw : null;
  t ??= readRecord(root, 'current_terms');
  if (!t) return null;
  const snapshot = readRecord(t, 'snapshot');
  if (snapshot) t = snapshot;
  const band = readRecord(t, 'price_band');
  const hasAmount = AMOUNT_KEYS.some((k) => readNumber(t, [k]) !== null);
  const hasCrore = CRORE_KEYS.some((k) => readNumber(t, [k]) !== null);
  const lot = readNumber(t, ['lot_size']);
  return {
    status: readText(t, ['status']),
    openDate: readText(t, ['open_date']),
    closeDate: readText(t, ['close_date']),
    listingDate: readText(t, ['listing_date']),
    priceFloor: readNumber(t, ['price_floor', 'price_band_low']) ?? readNumber(band, ['min']),
    priceCap: readNumber(t, ['price_cap', 'price_band_high']) ?? readNumber(band, ['max']),
    finalIssuePrice: readNumber(t, ['final_issue_price']),
    faceValue: readNumber(t, ['face_value']),
    lotSize: lot === null ? null : Math.round(lot),
    issueAmount: readNumber(t, ['issue_amount', 'total_issue_value', 'issue_size', 'total_cr']),
    freshIssueAmount: readNumber(t, ['fresh_issue_amount', 'fresh_issue_value', 'fresh_issue_cr']),
    ofsAmount: readNumber(t, ['ofs_amount', 'ofs_value', 'ofs_cr']),
    sizeUnit: !hasAmount && hasCrore ? 'cr' : null,
    currency: readText(t, ['currency']) ?? readText(band, ['currency']),
    registrar: readText(t, ['registrar']),
  };
}

function eventOf(r: Loose): IpoEvent {
  const eventType = readText(r, ['event_type', 'type']) ?? 'event';
  const effectiveAt = readText(r, ['effective_at', 'date']);
  return {
    id: readText(r, ['id']) ?? `${eventType}|${effectiveAt ?? ''}`,
    label: readText(r, ['label']),
    eventType,
    effectiveAt,
    official: readFlag(r, ['official']),
  };
}

function financialOf(r: Loose): IpoFinancialRow {
  const page = readNumber(r, ['source_page']);
  return {
    metricKey: readText(r, ['metric_key', 'metric', 'raw_label']) ?? 'metric',
    rawLabel: readText(r, ['raw_label']),
    fiscalLabel: readText(r, ['fiscal_label', 'period', 'period_end']),
    basis: readText(r, ['basis']),
    value: readNumber(r, ['value']),
    normalizedValue: readNumber(r, ['unit_normalized_value']),
    currency: readText(r, ['currency']),
    scale: readText(r, ['scale', 'unit']),
    audited: readFlag(r, ['audited']),
    restated: readFlag(r, ['restated']),
    verificationStatus: readText(r, ['verification_status']),
    sourceUrl: readText(r, ['source_url']),
    sourcePage: page === null ? null : Math.round(page),
  };
}

// The answer decoder turns a bare-text flag into {id, severity: null, detail: null,
// temporary: null}; that text is still the flag's title.
function bareFlagText(entry: Loose): string | null {
  const keys = Object.keys(entry);
  const bare = keys.length === 4 && entry['severity'] === null && entry['detail'] === null && entry['temporary'] === null;
  return bare && typeof entry['id'] === 'string' ? entry['id'] : null;
}

function flagOf(entry: unknown): IpoQualityFlag | null {
  if (typeof entry === 'string') return { title: entry, severity: null, detail: null, temporary: false };
  if (!isRecord(entry)) return null;
  const bare = bareFlagText(entry);
  if (bare !== null) return { title: bare, severity: null, detail: null, temporary: false };
  const category = readText(entry, ['category']);
  const persistence = readText(entry, ['persistence']);
  return {
    title: readText(entry, ['title', 'flag']) ?? (category !== null ? titleCase(category) : 'Quality flag'),
    severity: readText(entry, ['severity', 'impact']),
    detail: readText(entry, ['detail', 'note', 'explanation']),
    temporary:
      readFlag(entry, ['temporary']) ??
      (persistence === 'one_time' || persistence === 'temporary' || persistence === 'cyclical'),
  };
}

function firstList(root: Loose, keys: readonly string[]): unknown[] {
  for (const key of keys) {
    const value = root[key];
    if (Array.isArray(value)) return value as unknown[];
  }
  return [];
}

function inner(root: Loose, key: string): Loose | null {
  const outer = readRecord(root, key);
  if (!outer) return null;
  return readRecord(outer, key) ?? outer;
}

function valuationOf(root: Loose): IpoValuation | null {
  const outer = readRecord(root, 'valuation');
  const v = inner(root, 'valuation');
  if (!v) return null;
  const cap = readRecord(v, 'market_cap_at_band');
  const pe = readRecord(v, 'pe_at_band');
  const eps = readRecord(v, 'eps');
  return {
    marketCapLow: readNumber(cap, ['low']),
    marketCapHigh: readNumber(cap, ['high']),
    currency: readText(cap, ['currency']),
    normalisedEps: readNumber(eps, ['normalised', 'normalized']),
    peLow: readNumber(pe, ['low']),
    peHigh: readNumber(pe, ['high']),
    earningsBasis: readText(v, ['earnings_basis']),
    assessment: readText(v, ['valuation_assessment']),
    assumptions: readTextList(v, 'key_assumptions') ?? [],
    gmpExcluded: readFlag(v, ['gmp_excluded']) ?? readFlag(outer, ['gmp_excluded']) ?? false,
  };
}

function synthesisOf(root: Loose): IpoSynthesis | null {
  const s = inner(root, 'synthesis');
  if (!s) return null;
  return {
    thesis: readText(s, ['thesis', 'summary']),
    durabilitySummary: readText(s, ['durability_summary']),
    valuationSummary: readText(s, ['valuation_summary']),
    governanceSummary: readText(s, ['governance_summary']),
    confidenceSummary: readText(s, ['confidence_summary']),
  };
}

function subscriptionOf(r: Loose): IpoSubscription {
  const multiples: { label: string; value: number }[] = [];
  const total = readNumber(r, ['subscription_multiple', 'multiple', 'total_x']);
  if (total !== null) multiples.push({ label: readText(r, ['category']) ?? 'total', value: total });
  for (const [label, keys] of [['qib', ['qib', 'qib_x']], ['nii', ['nii', 'nii_x']], ['retail', ['retail', 'retail_x']]] as const) {
    const value = readNumber(r, keys);
    if (value !== null) multiples.push({ label, value });
  }
  return {
    provisional: readFlag(r, ['provisional']),
    asOf: readText(r, ['source_updated_at', 'as_of']) ?? readText(r, ['fetched_at']),
    multiples,
  };
}

/** The whole offering state; anything that is not an object reads as an empty state. */
export function normaliseIpoState(answer: unknown): IpoState {
  const root: Loose = isRecord(answer) ? answer : {};
  const offering = readRecord(root, 'offering');
  const dossier = readRecord(root, 'dossier');
  const confidence = (r: Loose) => {
    const c = readNumber(r, ['confidence']);
    return c === null ? null : Math.min(1, Math.max(0, c));
  };
  return {
    ok: readFlag(root, ['ok']),
    offering: offering ? normaliseSavedOffering(offering) : null,
    dossier: dossier ? { status: readText(dossier, ['status']), stageCursor: readText(dossier, ['stage_cursor']) } : null,
    stages: recordList(root['stages']).map((r) => ({
      stageKey: readText(r, ['stage_key', 'key']) ?? 'unknown',
      status: readText(r, ['status']) ?? 'pending',
    })),
    terms: termsOf(root),
    timeline: recordList(root['timeline']).map(eventOf),
    financials: recordList(firstList(root, ['financials', 'financial_summary'])).map(financialOf),
    comparisons: recordList(root['financial_comparisons']).map((r) => ({
      comparison: readText(r, ['comparison']) ?? 'comparison',
      metric: readText(r, ['metric']) ?? 'metric',
      currentPeriod: readText(r, ['current_period']),
      previousPeriod: readText(r, ['previous_period']),
      growthPct: readNumber(r, ['growth_pct']),
    })),
    drivers: recordList(root['earnings_drivers']).map((r) => ({
      metric: readText(r, ['metric']),
      category: readText(r, ['category', 'driver_category']) ?? 'unclassified',
      narrative: readText(r, ['narrative']),
      recurrence: readText(r, ['recurrence']),
      durability: readText(r, ['durability', 'durability_class']),
      cashNature: readText(r, ['cash_nature']),
      origin: readText(r, ['origin']),
      confidence: confidence(r),
    })),
    flags: firstList(root, ['quality_flags', 'earnings_quality_flags', 'earnings_flags'])
      .map(flagOf)
      .filter((f): f is IpoQualityFlag => f !== null),
    valuation: valuationOf(root),
    synthesis: synthesisOf(root),
    subscriptions: recordList(root['subscriptions'] ?? root['subscription']).map(subscriptionOf),
    gmp: recordList(root['gmp'] ?? root['grey_market']).map((r) => ({
      provider: readText(r, ['provider']),
      quoteType: readText(r, ['quote_type']) ?? 'gmp',
      value: readNumber(r, ['value', 'gmp']),
      currency: readText(r, ['currency']),
      asOf: readText(r, ['as_of']),
      verificationStatus: readText(r, ['verification_status']),
    })),
    evidence: recordList(root['evidence']).map((r) => ({
      claim: readText(r, ['claim']) ?? 'Source receipt',
      sourceUrl: readText(r, ['source_url', 'url']),
      title: readText(r, ['title', 'source_title', 'source']),
      sourceTier: readText(r, ['source_tier', 'source_type']),
      publishedAt: readText(r, ['published_at']),
      verification: readText(r, ['verification', 'verification_verdict', 'verdict']),
    })),
    gaps: readTextList(root, 'gaps') ?? [],
    warnings: readTextList(root, 'warnings') ?? readTextList(root, 'disclaimers') ?? [],
  };
}
