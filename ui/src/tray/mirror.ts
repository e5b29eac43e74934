// The tray mirror snapshot: what the main window tells the tray about the
// portfolio's day, the running research and the first market indices.
// The host refuses a whole snapshot over one odd value, so every field goes
// out in the exact shape the host reads: finite numbers or null, texts,
// whole step counts.

export type MirrorConn = 'connected' | 'connecting' | 'disconnected' | 'exhausted';

export interface DayMove {
  currency: string;
  pct: number;
  valued: number;
}

export interface ResearchStep {
  subject: string;
  step: number;
}

export interface MarketLine {
  label: string;
  pct: number | null;
  price: number | null;
  prev_close: number | null;
  sparkline: number[];
}

export interface MirrorSnapshot {
  conn: MirrorConn;
  signed_in: boolean;
  loaded: boolean;
  day_moves: DayMove[];
  research: ResearchStep | null;
  markets: MarketLine[];
}

/** The denominator the tray prints: "step <n> of 10". */
export const RESEARCH_STEPS = 10;

/** The smallest positive increment above 1: keeps an empty group from dividing by zero. */
const EPSILON = Number.EPSILON;

const finiteOrNull = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) ? value : null;

const textOf = (value: unknown): string => {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return '';
};

const nonEmptyText = (value: unknown): string | null => {
  const text = textOf(value);
  return text === '' ? null : text;
};

/** A holding as the overview answers it; only these members are read. */
export interface MirrorHolding {
  asset_class?: unknown;
  day_change_pct?: unknown;
  market_value?: unknown;
  price_currency?: unknown;
  currency?: unknown;
}

/** An index quote as the overview answers it. */
export interface MirrorIndex {
  label?: unknown;
  spec?: unknown;
  id?: unknown;
  day_change_pct?: unknown;
  price?: unknown;
  prev_close?: unknown;
  sparkline?: unknown;
}

/** Value-weighted mean of the day changes per price currency, cash left out, in currency order. */
export function dayMoves(holdings: readonly MirrorHolding[]): DayMove[] {
  const groups = new Map<string, { valued: number; weighted: number }>();
  for (const holding of holdings) {
    if (holding.asset_class === 'cash') continue;
    const change = finiteOrNull(holding.day_change_pct);
    const value = finiteOrNull(holding.market_value);
    if (change === null || value === null) continue;
    const currency = nonEmptyText(holding.price_currency) ?? nonEmptyText(holding.currency) ?? '';
    const group = groups.get(currency) ?? { valued: 0, weighted: 0 };
    group.valued += value;
    group.weighted += value * change;
    groups.set(currency, group);
  }
  return [...groups.entries()]
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([currency, { valued, weighted }]) => ({
      currency,
      pct: finiteOrNull(weighted / Math.max(valued, EPSILON)) ?? 0,
      valued: finiteOrNull(valued) ?? 0,
    }));
}

/** Only finite numbers: one null or text would make the host refuse the whole snapshot. */
export function cleanSparkline(points: unknown): number[] {
  if (!Array.isArray(points)) return [];
  return points.filter((point): point is number => typeof point === 'number' && Number.isFinite(point));
}

/** The first three indices; the index cards' fall-backs (`value`, `change_pct`) are not used here. */
export function marketLines(indices: readonly MirrorIndex[]): MarketLine[] {
  return indices.slice(0, 3).map((index) => ({
    label: nonEmptyText(index.label) ?? nonEmptyText(index.spec) ?? nonEmptyText(index.id) ?? '',
    pct: finiteOrNull(index.day_change_pct),
    price: finiteOrNull(index.price),
    prev_close: finiteOrNull(index.prev_close),
    sparkline: cleanSparkline(index.sparkline),
  }));
}

/** A whole step from 0 to 10: the run's turns can pass the ten the tray prints. */
export function researchStep(turns: unknown): number {
  const value = finiteOrNull(turns);
  if (value === null || value < 0) return 0;
  return Math.min(Math.floor(value), RESEARCH_STEPS);
}

export interface FeederInputs {
  conn: 'connected' | 'connecting' | 'disconnected';
  coreState: string | undefined;
  phase: string;
  run: { subject: string; label?: string | undefined; turns: number } | null;
  overview: { holdings?: readonly MirrorHolding[]; indices?: readonly MirrorIndex[] } | undefined;
}

const SIGNED_IN_PHASES = new Set(['shell', 'setup', 'onboarding']);

export const isSignedInPhase = (phase: string): boolean => SIGNED_IN_PHASES.has(phase);

export function buildSnapshot({ conn, coreState, phase, run, overview }: FeederInputs): MirrorSnapshot {
  return {
    conn: coreState === 'restart-exhausted' ? 'exhausted' : conn,
    signed_in: isSignedInPhase(phase),
    loaded: overview !== undefined,
    day_moves: overview ? dayMoves(overview.holdings ?? []) : [],
    // An offering's run reads better by its label than by its offering id.
    research: run ? { subject: textOf(run.label) || textOf(run.subject), step: researchStep(run.turns) } : null,
    markets: overview ? marketLines(overview.indices ?? []) : [],
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const CONNS = new Set<string>(['connected', 'connecting', 'disconnected', 'exhausted']);

/**
 * Reads a snapshot the host forwards; anything unreadable is left out, and
 * a payload that is no snapshot at all reads as none.
 */
export function readSnapshot(value: unknown): MirrorSnapshot | null {
  if (!isRecord(value)) return null;
  const conn = typeof value['conn'] === 'string' && CONNS.has(value['conn']) ? (value['conn'] as MirrorConn) : 'disconnected';
  const list = (member: unknown) => (Array.isArray(member) ? member.filter(isRecord) : []);
  const research = isRecord(value['research'])
    ? { subject: textOf(value['research']['subject']), step: researchStep(value['research']['step']) }
    : null;
  return {
    conn,
    signed_in: value['signed_in'] === true,
    loaded: value['loaded'] === true,
    day_moves: list(value['day_moves']).map((move) => ({
      currency: textOf(move['currency']),
      pct: finiteOrNull(move['pct']) ?? 0,
      valued: finiteOrNull(move['valued']) ?? 0,
    })),
    research,
    markets: list(value['markets']).map((line) => ({
      label: textOf(line['label']),
      pct: finiteOrNull(line['pct']),
      price: finiteOrNull(line['price']),
      prev_close: finiteOrNull(line['prev_close']),
      sparkline: cleanSparkline(line['sparkline']),
    })),
  };
}
