// Decoding cost of the largest answers the screens poll, with Zod in jitless
// mode as in the page. The portfolio screen asks for the overview every second
// during market hours, so one decode should stay a small fraction of that.
// A benchmark, never a test: `npx vitest bench --run`.
import { bench, describe } from 'vitest';
import '../../src/zod-setup';
import { decodeAnswer } from '../../src/core/decode';
import { MarketMoveReportAnswer } from '../../src/ops/schemas/market-move';
import { PortfolioOverviewAnswer } from '../../src/ops/schemas/portfolio';
import { defaultAnswer } from '../support/canned-answers';

type Json = Record<string, unknown>;
const clone = <T>(value: T): T => structuredClone(value);

function overviewWith(count: number): Json {
  const overview = clone(defaultAnswer('portfolio.overview').body as Json);
  const [first] = overview['holdings'] as Json[];
  overview['holdings'] = Array.from({ length: count }, (_, index) => ({ ...first, id: index + 1, symbol: `SYM${index}` }));
  overview['count'] = count;
  return overview;
}

function reportWith(reasons: number, receipts: number): Json {
  const answer = clone(defaultAnswer('marketMove.report').body as Json);
  const report = answer['report'] as Json;
  const [reason] = report['reasons'] as Json[];
  const [receipt] = Object.values(report['receipts'] as Json);
  const receiptIds = Array.from({ length: receipts }, (_, index) => `r${index}`);
  // Ranks in reverse, so the sort has work to do.
  report['reasons'] = Array.from({ length: reasons }, (_, index) => ({
    ...(reason as Json),
    rank: reasons - index,
    id: `reason-${index}`,
    receipts: receiptIds.slice(index * 10, index * 10 + 10),
  }));
  report['receipts'] = Object.fromEntries(receiptIds.map((id) => [id, receipt]));
  return answer;
}

const overview = overviewWith(1_000);
const report = reportWith(50, 500);

describe('decoding large answers (jitless)', () => {
  bench('portfolio.overview with 1,000 holdings', () => {
    decodeAnswer('portfolio.overview', PortfolioOverviewAnswer, overview);
  });
  bench('marketMove.report with 50 reasons and 500 receipts', () => {
    decodeAnswer('marketMove.report', MarketMoveReportAnswer, report);
  });
});
