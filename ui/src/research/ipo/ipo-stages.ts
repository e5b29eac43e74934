// The nine stages of an IPO analysis, the aliases a stage record may use for
// them, and the progress summary the workspace shows.
import { titleCase } from './display';

export interface IpoStage {
  key: string;
  name: string;
  aliases: readonly string[];
}

export const IPO_STAGES: readonly IpoStage[] = [
  { key: 'identity_timeline', name: 'Identity & timeline', aliases: ['identity', 'timeline'] },
  { key: 'business_industry', name: 'Business & industry', aliases: ['business', 'industry'] },
  { key: 'offer_structure', name: 'Offer & proceeds', aliases: ['offer', 'proceeds'] },
  { key: 'financials', name: 'Restated financials', aliases: ['restated_financials'] },
  { key: 'earnings_quality', name: 'Earnings durability', aliases: ['earnings', 'earnings_durability', 'drivers'] },
  { key: 'governance_risks', name: 'Governance & litigation', aliases: ['governance', 'litigation'] },
  { key: 'valuation', name: 'Price-band valuation', aliases: ['price_band_valuation'] },
  { key: 'demand_gmp', name: 'Demand, GMP & listing', aliases: ['demand', 'market_signals', 'gmp'] },
  { key: 'synthesis', name: 'Synthesis & scenarios', aliases: ['verdict'] },
];

const FILED = new Set(['complete', 'partial', 'abstained', 'insufficient_data']);

export function isFiledStatus(status: string): boolean {
  return FILED.has(status);
}

const normal = (key: string) => key.trim().toLowerCase();

/** The stage a key names, directly or through an alias. */
export function resolveIpoStage(key: string): IpoStage | null {
  const k = normal(key);
  return IPO_STAGES.find((s) => s.key === k) ?? IPO_STAGES.find((s) => s.aliases.includes(k)) ?? null;
}

export interface IpoStageRecord {
  stageKey: string;
  status: string;
}

export interface IpoProgressRow {
  key: string;
  name: string;
  status: string;
  filed: boolean;
  current: boolean;
}

export interface IpoProgress {
  rows: IpoProgressRow[];
  filedCount: number;
  cursorKey: string;
  cursorDescription: string;
}

function statusOf(stage: IpoStage, records: readonly IpoStageRecord[]): string {
  const direct = records.find((r) => normal(r.stageKey) === stage.key);
  if (direct) return direct.status;
  const aliased = records.find((r) => stage.aliases.includes(normal(r.stageKey)));
  return aliased ? aliased.status : 'pending';
}

/** Per-stage status, the filed count and "3 of 9 — Offer & proceeds". */
export function ipoProgress(records: readonly IpoStageRecord[], stageCursor: string | null): IpoProgress {
  const cursorStage = stageCursor === null ? IPO_STAGES[0]! : resolveIpoStage(stageCursor);
  const cursorKey = cursorStage ? cursorStage.key : stageCursor ?? IPO_STAGES[0]!.key;
  const rows = IPO_STAGES.map((stage) => {
    const status = statusOf(stage, records);
    return { key: stage.key, name: stage.name, status, filed: isFiledStatus(status), current: stage.key === cursorKey };
  });
  const filedCount = rows.filter((r) => r.filed).length;
  const position = cursorStage ? IPO_STAGES.indexOf(cursorStage) + 1 : null;
  const cursorDescription = cursorStage
    ? `${position ?? 0} of ${IPO_STAGES.length} — ${cursorStage.name}`
    : titleCase(cursorKey);
  return { rows, filedCount, cursorKey, cursorDescription };
}
