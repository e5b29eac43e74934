// Wrappers of the portfolio, market-data and market-move operations.
import { answer, whenGiven } from './request';
import {
  MarketMoveProgressAnswer,
  MarketMoveReportAnswer,
  MarketMoveRunAnswer,
  MarketMoveStateAnswer,
} from './schemas/market-move';
import { OkAnswer } from './schemas/engine';
import {
  ManualReviewAnswer,
  MarketChartAnswer,
  MarketLevelsAnswer,
  PortfolioActivityAnswer,
  PortfolioOverviewAnswer,
  PortfolioStateAnswer,
  SymbolSearchAnswer,
  SyncResult,
} from './schemas/portfolio';

export interface ChartRequest {
  symbol: string;
  range: string;
  exchange?: string | undefined;
  venue?: string | undefined;
  currency?: string | undefined;
  benchmark?: boolean | undefined;
}

export interface LevelsRequest {
  symbol: string;
  recentDays: number;
  venue?: string | undefined;
  currency?: string | undefined;
  exchange?: string | undefined;
}

export type RunId = number | string;

/** A page of activity: `limit` (100) transactions from `offset` (0). */
export interface ActivityPage {
  limit?: number | undefined;
  offset?: number | undefined;
}

/** The report of a session or a run; the latest when neither is given. */
export interface ReportQuery {
  sessionDate?: string | undefined;
  runId?: RunId | undefined;
}

export interface RunOptions {
  force?: boolean | undefined;
}

/** Events after sequence `after` (0). */
export interface ProgressOptions {
  after?: number | undefined;
  signal?: AbortSignal | undefined;
}

export const portfolioOps = {
  portfolioState: (signal?: AbortSignal) => answer('portfolio.state', PortfolioStateAnswer, { signal }),

  portfolioOverview: (signal?: AbortSignal) => answer('portfolio.overview', PortfolioOverviewAnswer, { signal }),

  portfolioActivity: (options: ActivityPage = {}) =>
    answer('portfolio.activity', PortfolioActivityAnswer, {
      query: { limit: String(options.limit ?? 100), offset: String(options.offset ?? 0) },
    }),

  portfolioSyncCsv: (csv: string, label = 'manual') =>
    answer('portfolio.syncCsv', SyncResult, { body: { csv, label } }),

  portfolioSyncBroker: (venue: string) => answer('portfolio.syncBroker', SyncResult, { body: { venue } }),

  syncActivity: (venue: string) => answer('portfolio.syncActivity', SyncResult, { body: { venue } }),

  manualBookReview: () => answer('portfolio.manualReview', ManualReviewAnswer),

  manualBookReconcile: (keepAccountId: number | string, revision: string) =>
    answer('portfolio.manualReconcile', SyncResult, { body: { keep_account_id: keepAccountId, revision } }),

  marketChart: (request: ChartRequest) =>
    answer('market.chart', MarketChartAnswer, {
      query: whenGiven({
        symbol: request.symbol,
        exchange: request.exchange,
        venue: request.venue,
        currency: request.currency,
        range: request.range,
        benchmark: request.benchmark ? '1' : undefined,
      }),
    }),

  marketLevels: (request: LevelsRequest) =>
    answer('market.levels', MarketLevelsAnswer, {
      query: whenGiven({
        symbol: request.symbol,
        recent_days: String(request.recentDays),
        venue: request.venue,
        currency: request.currency,
        exchange: request.exchange,
      }),
    }),

  searchSymbols: (q: string, limit = 8) =>
    answer('market.search', SymbolSearchAnswer, { query: { q, limit: String(limit) } }),

  marketMoveState: (signal?: AbortSignal) => answer('marketMove.state', MarketMoveStateAnswer, { signal }),

  // A 400 answer arrives as data; a bare report reads as {ok: true, report}.
  marketMoveReport: (options: ReportQuery = {}, signal?: AbortSignal) =>
    answer('marketMove.report', MarketMoveReportAnswer, {
      query: whenGiven({
        session_date: options.sessionDate,
        run_id: options.runId === undefined ? undefined : String(options.runId),
      }),
      signal,
    }),

  // Refusals (spend guard, cooldown, requirements) come back as `ok` false for the screen to word.
  marketMoveRun: (trigger: string, options: RunOptions = {}) =>
    answer('marketMove.run', MarketMoveRunAnswer, {
      body: whenGiven({ trigger, force: options.force ? true : undefined }),
    }),

  marketMoveProgress: (id: RunId, options: ProgressOptions = {}) =>
    answer('marketMove.progress', MarketMoveProgressAnswer, {
      query: { id: String(id), after: String(options.after ?? 0) },
      signal: options.signal,
    }),

  marketMoveCancel: (id: RunId) => answer('marketMove.cancel', OkAnswer, { body: { id } }),
};
