// Answer shapes of the daily market-move report: its state, runs, progress and
// the report itself. A report is read leniently: a reason, line, peer or gap
// that does not decode is dropped alone instead of failing the whole report.
import { z } from 'zod';
import { dflt, lenientList, map, numberOrText, openRecord, optional } from '../../core/decode';
import { recordAtDefaults, count, flag, nonEmptyTexts, orNull, text } from './common';

export const MarketClock = openRecord({
  phase: dflt(z.string(), 'open'),
  session_date: text(),
  context: text(),
  unlocks_at: orNull(z.number()),
  locks_at: orNull(z.number()),
  next_session: orNull(
    openRecord({ date: text(), opens_ts: orNull(z.number()), kind: dflt(z.string(), 'regular') }),
  ),
  calendar: orNull(openRecord({ version: text(), valid_through: text(), stale: flag(false) })),
});
export type MarketClock = z.infer<typeof MarketClock>;

export const ReportSummary = openRecord({
  session_date: text(),
  run_id: orNull(numberOrText()),
  status: text(),
  as_of: orNull(z.number()),
  headline: text(),
  stale_reason: orNull(z.string()),
});
export type ReportSummary = z.infer<typeof ReportSummary>;

export const MarketRun = openRecord({
  id: numberOrText(),
  trigger: dflt(z.string(), 'manual'),
  status: dflt(z.string(), 'running'),
  stage: dflt(z.string(), 'queued'),
  stages: nonEmptyTexts(),
  started_ts: orNull(z.number()),
  receipts: count(),
  harvest: orNull(openRecord({ source: text(), done: count(), total: count() })),
});
export type MarketRun = z.infer<typeof MarketRun>;

export const NarrativeLine = openRecord({ text: text(), receipts: nonEmptyTexts(), data: nonEmptyTexts() });
export type NarrativeLine = z.infer<typeof NarrativeLine>;

export const MoveReason = openRecord({
  rank: z.number(),
  id: z.string(),
  title: text(),
  plain: orNull(z.string()),
  direction: dflt(z.string(), 'none'),
  channel: text(),
  lines: lenientList(openRecord({ id: z.string(), pts: count(), shared_with: nonEmptyTexts() })),
  score: count(),
  factors: orNull(map(z.number())),
  timing: orNull(openRecord({ phase: text(), first_seen_ts: orNull(z.number()), aligned: flag(false) })),
  causal_strength: dflt(z.string(), 'weak'),
  market_impact: recordAtDefaults({ direction: dflt(z.string(), 'none'), sectors: nonEmptyTexts(), size: orNull(z.string()) }),
  people_impact: recordAtDefaults({
      direction: dflt(z.string(), 'none'),
      who: nonEmptyTexts(),
      note: text(),
      assessment: flag(true),
    }),
  divergence: orNull(z.string()),
  divergence_note: text(),
  stocks: lenientList(openRecord({ symbol: z.string(), change_pct: orNull(z.number()) })),
  receipts: nonEmptyTexts(),
  data: nonEmptyTexts(),
});
export type MoveReason = z.infer<typeof MoveReason>;

export const Receipt = openRecord({
  kind: text(),
  source: text(),
  url: orNull(z.string()),
  published_ts: orNull(z.number()),
  fetched_ts: orNull(z.number()),
  phase: text(),
  text: text(),
  citable: flag(true),
});
export type Receipt = z.infer<typeof Receipt>;

export const PeerMove = openRecord({ symbol: text(), change_pct: orNull(z.number()), display: text() });
export type PeerMove = z.infer<typeof PeerMove>;

const DataPointEntry = openRecord({
  value: z.unknown(),
  display: text(),
  source: text(),
  as_of: orNull(z.number()),
});

/** One data point a report cites: only these four members are kept. */
export interface DataPoint {
  value: unknown;
  display: string;
  source: string;
  as_of: number | null;
}

/** The entries of a map that decode with `schema`, decoded; the others are left out. */
function keepDecoded<S extends z.ZodType, T>(
  entries: Record<string, unknown>,
  schema: S,
  shape: (value: z.output<S>) => T,
): Record<string, T> {
  const kept: Record<string, T> = {};
  for (const [key, value] of Object.entries(entries)) {
    const result = schema.safeParse(value);
    if (result.success) kept[key] = shape(result.data as z.output<S>);
  }
  return kept;
}

const byRank = (a: { rank: number }, b: { rank: number }) => a.rank - b.rank;

export const MarketMoveReport = openRecord({
  schema: text(),
  session_date: text(),
  session_kind: dflt(z.string(), 'regular'),
  as_of: orNull(z.number()),
  context: text(),
  status: dflt(z.string(), 'complete'),
  day: orNull(
    openRecord({
      kind: text(),
      nifty: orNull(
        openRecord({
          close: orNull(z.number()),
          change_pts: orNull(z.number()),
          change_pct: orNull(z.number()),
          display: text(),
        }),
      ),
      peers: lenientList(PeerMove),
      breadth: orNull(
        openRecord({
          universe: text(),
          advances: orNull(z.number()),
          declines: orNull(z.number()),
          display: text(),
        }),
      ),
      vix: orNull(openRecord({ close: orNull(z.number()), change_pct: orNull(z.number()), display: text() })),
      concentration_top5_pct: orNull(z.number()),
      split: optional(z.unknown()),
    }),
  ),
  ledger: lenientList(openRecord({ id: z.string(), pts: count(), display: text() })),
  reasons: lenientList(MoveReason).transform((reasons) => [...reasons].sort(byRank)),
  unexplained: orNull(openRecord({ pts: orNull(z.number()), pct: orNull(z.number()), note: text() })),
  narrative: recordAtDefaults({
      headline: text(),
      why: lenientList(NarrativeLine),
      expects: lenientList(NarrativeLine),
      not_believed: lenientList(NarrativeLine),
      fears: lenientList(NarrativeLine),
      after_the_bell: lenientList(NarrativeLine),
    }),
  receipts: dflt(map(z.unknown()), {}).transform((entries) => keepDecoded(entries, Receipt, (receipt) => receipt)),
  data: dflt(map(z.unknown()), {}).transform((entries) =>
    keepDecoded(entries, DataPointEntry, (point): DataPoint => ({
      value: point.value,
      display: point.display,
      source: point.source,
      as_of: point.as_of ?? null,
    })),
  ),
  coverage: recordAtDefaults({
      families: dflt(map(text()), {}),
      gaps: lenientList(
        openRecord({ family: text(), line: text(), expected_after_ts: orNull(z.number()) }),
      ),
    }),
  verification: orNull(
    openRecord({
      checked: count(),
      dropped: dflt(map(count()), {}),
      verifier: orNull(openRecord({ model: orNull(z.string()), independent: flag(false) })),
    }),
  ),
  run: orNull(
    openRecord({
      id: orNull(numberOrText()),
      seq: orNull(z.number()),
      trigger: text(),
      previous_run_id: orNull(numberOrText()),
      changes: nonEmptyTexts(),
    }),
  ),
  research_only: flag(true),
});
export type MarketMoveReport = z.infer<typeof MarketMoveReport>;

export const MarketMoveStateAnswer = openRecord({
  ok: flag(true),
  now_ts: count(),
  clock: MarketClock,
  report: orNull(ReportSummary),
  active_run: orNull(MarketRun),
  due: orNull(openRecord({ trigger: z.string(), at: z.number() })),
  limits: recordAtDefaults({ runs_used: count(), runs_cap: dflt(z.number(), 8), cooldown_until: orNull(z.number()) }),
  requirements: recordAtDefaults({ llm: dflt(z.string(), 'ok'), kite: dflt(z.string(), 'ok'), news: dflt(z.string(), 'ok') }),
});
export type MarketMoveStateAnswer = z.infer<typeof MarketMoveStateAnswer>;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A report answer; a bare report (a record with `schema` and no `report`) reads as {ok: true, report}. */
export const MarketMoveReportAnswer = z.preprocess(
  (value) => (isRecord(value) && 'schema' in value && !('report' in value) ? { ok: true, report: value } : value),
  openRecord({
    ok: flag(true),
    report: orNull(MarketMoveReport),
    previous: orNull(MarketMoveReport),
  }),
);
export type MarketMoveReportAnswer = z.infer<typeof MarketMoveReportAnswer>;

export const MarketMoveRunAnswer = openRecord({
  ok: flag(false),
  id: orNull(numberOrText()),
  status: text(),
  reused: flag(false),
  error_code: orNull(z.string()),
  error: orNull(z.string()),
});
export type MarketMoveRunAnswer = z.infer<typeof MarketMoveRunAnswer>;

export const MarketMoveProgressAnswer = openRecord({
  id: orNull(numberOrText()),
  status: text(),
  events: lenientList(
    openRecord({
      sequence: z.number(),
      phase: orNull(z.string()),
      stage: orNull(z.string()),
      source: orNull(z.string()),
      done: orNull(z.number()),
      total: orNull(z.number()),
      receipts: orNull(z.number()),
    }),
  ),
  dropped_events: flag(false),
  result: orNull(map(z.unknown())),
});
export type MarketMoveProgressAnswer = z.infer<typeof MarketMoveProgressAnswer>;
