// The nine stock stages in their order, with their names, and the stage rows
// a dossier answer gives them.
import type { Stage } from '../ops/schemas/research';
import { shortStageName } from '../ui/StageRail';

export const STAGE_KEYS = [
  'mandate',
  'industry',
  'moat',
  'financials',
  'management',
  'valuation',
  'premortem',
  'catalysts',
  'synthesis',
] as const;
export type StageKey = (typeof STAGE_KEYS)[number];

export const STAGE_NAMES: Readonly<Record<StageKey, string>> = {
  mandate: '1 · Mandate & Identity',
  industry: '2 · Industry & Position',
  moat: '3 · Moat & Durability',
  financials: '4 · Financial Quality',
  management: '5 · Management & Governance',
  valuation: '6 · Valuation',
  premortem: '7 · Pre-mortem & Risks',
  catalysts: '8 · Catalysts & Monitorables',
  synthesis: '9 · Synthesis & Verdict',
};

export function isStageKey(key: string | null | undefined): key is StageKey {
  return (STAGE_KEYS as readonly string[]).includes(key ?? '');
}

/** A stage's full name; an unknown key is shown as itself. */
export function stageName(key: string): string {
  return isStageKey(key) ? STAGE_NAMES[key] : key;
}

/** The short name of a stage: its name after the last "·"; an unknown key is itself. */
export function stageShortName(key: string): string {
  return isStageKey(key) ? shortStageName(STAGE_NAMES[key]) : key;
}

/** The 1-based position of a stage key among the nine, or 0 when it is none of them. */
export function stagePosition(key: string | null | undefined): number {
  return STAGE_KEYS.indexOf(key as StageKey) + 1;
}

export interface StageRow {
  key: StageKey;
  name: string;
  status: string;
  coverage: number | null;
}

/** The nine rows: each takes the first record with its key (else "pending"). */
export function stageRows(stages: readonly Stage[]): StageRow[] {
  return STAGE_KEYS.map((key) => {
    const record = stages.find((stage) => stage.key === key);
    return {
      key,
      name: STAGE_NAMES[key],
      status: record?.status ?? 'pending',
      coverage: typeof record?.coverage === 'number' ? record.coverage : null,
    };
  });
}

export const isComplete = (row: StageRow): boolean => row.status === 'complete';

/** The first stage not complete, or null when all nine are. */
export function nextStage(rows: readonly StageRow[]): StageKey | null {
  return rows.find((row) => !isComplete(row))?.key ?? null;
}

/** The last complete stage in order, or null. */
export function lastCompleteStage(rows: readonly StageRow[]): StageKey | null {
  let last: StageKey | null = null;
  for (const row of rows) if (isComplete(row)) last = row.key;
  return last;
}
