import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ResearchSubjectAnswer } from '../../ops/schemas/research';
import { appStore, INITIAL_FIELDS } from '../../store/app-store';
import { PositionContext } from './PositionContext';

const ops = vi.hoisted(() => ({ portfolioOverview: vi.fn(), marketLevels: vi.fn() }));
vi.mock('../../ops/operations', () => ({ operations: ops }));

const INFY = { symbol: 'INFY', exchange: 'NSE', currency: 'INR', price_currency: 'INR', price_source: 'stored', avg_cost: 90, price: 100, qty: 10, gain_pct: 11.11 };
const DOSSIER = ResearchSubjectAnswer.parse({
  stages: [{ key: 'valuation', findings_json: JSON.stringify({ fair_value_range: { bear: 80, base: 110, bull: 140 }, upside_pct: 10 }) }],
  verdict: { computed: { valuation_verdict: 'fair' } },
});

function show(exchange: string | undefined, answer = DOSSIER) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const view = render(
    <QueryClientProvider client={client}>
      <PositionContext subject="INFY" exchange={exchange} answer={answer} />
    </QueryClientProvider>,
  );
  return { ...view, client };
}

beforeEach(() => {
  appStore.setState({ ...INITIAL_FIELDS, conn: 'connected' });
  ops.portfolioOverview.mockReset().mockResolvedValue({ holdings: [INFY] });
  ops.marketLevels.mockReset().mockImplementation(({ recentDays }: { recentDays: number }) =>
    Promise.resolve({ ok: true, high_52w: 120, low_52w: 80, recent_high: recentDays === 100 ? 115 : 118, currency: 'INR', basis: 'close', window_days: 252, provider: 'yahoo' }),
  );
});

const figure = (label: string) => screen.getByText(label, { selector: 'dt' }).nextElementSibling?.textContent;

describe('position and price context', () => {
  it('reads both level windows on the dossier exchange and writes the card', async () => {
    const { client } = show('NSE');
    expect(await screen.findByText("The price is 16.7% below the 52-week high, 25.0% above the low, sitting at 50% of the year's range, your entry at 25%.")).toBeTruthy();
    expect(screen.getByText('last broker sync — nothing newer available')).toBeTruthy();
    expect([figure('Avg cost'), figure('Price'), figure('Qty'), figure('Unrealised')]).toEqual(['₹90.00', '₹100.00', '10.00', '+11.11%']);
    await waitFor(() => expect(figure('200-day high')).toBe('₹118.00'));
    expect([figure('52-week high'), figure('52-week low'), figure('100-day high')]).toEqual(['₹120.00', '₹80.00', '₹115.00']);
    expect(screen.getByText('Extremes from closing prices only — the true intraday high is higher, over 252 days of bars from yahoo.')).toBeTruthy();
    expect(ops.marketLevels.mock.calls.map(([request]) => request)).toEqual([
      { symbol: 'INFY', exchange: 'NSE', recentDays: 100 },
      { symbol: 'INFY', exchange: 'NSE', recentDays: 200 },
    ]);
    expect(client.getQueryState(['market', 'levels', 'INFY', 'NSE', 200])?.status).toBe('success');
    expect(client.getQueryState(['portfolio', 'overview'])?.status).toBe('success');

    expect([figure('Dossier verdict'), figure('Upside to base')]).toEqual(['Fair', '+10.0%']);
    expect(screen.getByText('At ₹100.00 the price sits between bear and base — under its base case, with +10.0% to base.')).toBeTruthy();
    expect(screen.getByText('You bought at ₹90.00 — between bear and base.')).toBeTruthy();
    expect(screen.getByText("Stage 6's range, not a target. Informational assessment, not investment advice.")).toBeTruthy();
  });

  it('shows nothing for a subject held on two exchanges when the dossier names none', async () => {
    ops.portfolioOverview.mockResolvedValue({ holdings: [INFY, { ...INFY, exchange: 'BSE' }] });
    const { container } = show(undefined);
    await waitFor(() => expect(ops.portfolioOverview).toHaveBeenCalled());
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(container.textContent).toBe('');
    expect(ops.marketLevels).not.toHaveBeenCalled();
  });

  it('says when the levels were refused and when no range is filed', async () => {
    ops.marketLevels.mockResolvedValue({ ok: false, error: 'no bars for INFY' });
    show('NSE', ResearchSubjectAnswer.parse({ stages: [] }));
    expect(await screen.findByText('No price history for the range — no bars for INFY. Nothing here is inferred from the last price.')).toBeTruthy();
    expect(screen.getByText('This dossier has not filed a fair-value range yet, so there is nothing to call your entry cheap or rich against. Run Stage 6 — Valuation.')).toBeTruthy();
    expect(screen.queryByText('52-week high')).toBeNull();
  });
});
