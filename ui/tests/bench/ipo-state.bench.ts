// One IPO state read as the workspace does on every 10 s poll of a running
// analysis: the answer decoded, then normalised through the tolerant readers,
// for an offering with 500 restated rows, 200 evidence receipts and 100
// lifecycle events. It must stay a tiny fraction of the poll; the ratio is
// printed after the run. A benchmark, never a test.
import { bench, describe } from 'vitest';
import { decodeAnswer } from '../../src/core/decode';
import { IpoDossier } from '../../src/ops/schemas/ipo';
import { normaliseIpoState } from '../../src/research/ipo/offering-state';

const POLL_MS = 10_000;
const METRICS = ['revenue_from_operations', 'ebitda', 'profit_after_tax', 'net_worth', 'total_borrowings'];

const answer = {
  ok: true,
  offering: { id: 'ipo-acme', name: 'Acme Renewables Ltd', exchanges: ['NSE', 'BSE'], issue_type: 'mainboard', status: 'open', saved: true },
  dossier: { status: 'open', stage_cursor: 'financials' },
  stages: ['identity', 'business', 'offer', 'financials', 'earnings', 'governance', 'valuation', 'gmp', 'verdict'].map((key, i) => ({
    key,
    status: i < 4 ? 'complete' : 'pending',
  })),
  terms: [{ snapshot: { price_band: { min: '₹210', max: '222', currency: 'INR' }, lot_size: '67', total_cr: '1,200.5', open_date: '2026-03-12' } }],
  timeline: Array.from({ length: 100 }, (_, i) => ({
    id: `event-${i}`,
    event_type: i % 2 ? 'exchange_notice' : 'rhp_filed',
    effective_at: `2026-0${1 + (i % 3)}-${String(1 + (i % 28)).padStart(2, '0')}`,
    official: i % 5 !== 0 ? 'yes' : false,
  })),
  financials: Array.from({ length: 500 }, (_, i) => ({
    metric_key: METRICS[i % METRICS.length],
    raw_label: i % 3 ? null : `Line item ${i}`,
    fiscal_label: `FY${20 + (i % 6)}`,
    basis: 'consolidated',
    value: i % 4 ? 1_840.5 - i : `₹${(1_840 + i).toLocaleString('en-US')}.50`,
    unit_normalized_value: i % 7 ? null : 18_405_000_000,
    currency: 'INR',
    scale: 'crore',
    audited: i % 2 ? 'yes' : true,
    restated: 1,
    verification_status: i % 9 ? 'verified' : 'conflict',
    source_url: 'https://www.nseindia.com/rhp.pdf',
    source_page: 200 + i / 3,
  })),
  financial_comparisons: Array.from({ length: 40 }, (_, i) => ({ comparison: 'yoy', metric: METRICS[i % METRICS.length], previous_period: 'FY24', current_period: 'FY25', growth_pct: i - 20.5 })),
  earnings_drivers: Array.from({ length: 30 }, (_, i) => ({ metric: 'revenue', category: 'operating', narrative: 'Capacity additions.', durability: 'structural', confidence: '0.8', origin: `driver ${i}` })),
  quality_flags: ['ofs_heavy', { id: 'related_party', severity: 'medium', detail: 'Sales to a promoter group company.' }],
  valuation: { valuation: { market_cap_at_band: { low: 8_000, high: 8_400, currency: 'INR' }, eps: { normalised: '5.75' }, pe_at_band: { low: 36.5, high: 38.6 }, key_assumptions: ['FY25 earnings'] }, gmp_excluded: true },
  synthesis: { synthesis: { thesis: 'Capacity-led growth.', durability_summary: 'Mostly structural.' } },
  gmp: Array.from({ length: 20 }, (_, i) => ({ provider: 'Wire', quote_type: 'kostak', gmp: String(18 + i), as_of: '2026-03-13' })),
  subscriptions: Array.from({ length: 10 }, (_, i) => ({ qib_x: 1.2 + i, nii: '3.4', retail_x: 'n/a', provisional: i < 9, as_of: '2026-03-13' })),
  evidence: Array.from({ length: 200 }, (_, i) => ({
    claim: `Claim ${i} from the offer document.`,
    url: i % 2 ? 'https://www.sebi.gov.in/filings/rhp.pdf' : 'https://www.bseindia.com/notice.pdf',
    source_title: `Source ${i}`,
    source_type: i % 3 ? 'regulator' : 'exchange',
    published_at: '2026-03-05',
    verdict: i % 4 ? 'verified' : 'unverified',
  })),
  gaps: ['Segment margins are not disclosed.'],
  warnings: ['Grey-market premiums are not reliable.'],
};

function readOnce(): number {
  return normaliseIpoState(decodeAnswer('ipo.state', IpoDossier, answer)).financials.length;
}

// The ratio to the poll, from a plain timed loop (vitest's table gives the spread).
function printPollRatio(): void {
  for (let i = 0; i < 10; i++) readOnce();
  const runs = 200;
  const start = performance.now();
  for (let i = 0; i < runs; i++) readOnce();
  const perRead = (performance.now() - start) / runs;
  console.log(`IPO state read: ${perRead.toFixed(3)} ms a read, ${(perRead / POLL_MS).toExponential(2)} of the ${POLL_MS / 1000} s poll`);
}

describe('IPO state read', () => {
  printPollRatio();
  bench('decode and normalise: 500 rows, 200 receipts, 100 events', () => {
    readOnce();
  });
  bench('normalise only', () => {
    normaliseIpoState(answer);
  });
});
