import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeHostBridge } from '../../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../../tests/support/render-app';
import { itemFromIndex, itemFromRow } from './item';
import { chartPollMs, PriceChart } from './PriceChart';

let host: FakeHostBridge;
let chart: unknown;
let failing: boolean;
// Monday 2 March 2026, 09:15 IST onwards in five-minute bars.
const OPEN = Date.parse('2026-03-02T03:45:00Z') / 1000;
const bars = (closes: number[]) => closes.map((close, i) => ({ ts: OPEN + i * 300, close }));

const INFY = itemFromRow({
  id: 1, symbol: 'INFY', exchange: 'NSE', venue: 'kite', asset_class: 'equity', qty: 10, currency: 'INR', price: 1512, price_currency: 'INR',
  price_source: 'live', price_as_of: OPEN + 1200, day_change_pct: 1, market_value: 15120,
} as never);

beforeEach(() => {
  failing = false;
  chart = { ok: true, currency: 'INR', provider: 'kite', ticker: 'INFY', interval: '5minute', points: bars([1500, 1504, 1502, 1508]), prev_close: 1497,
    benchmark: { label: 'NIFTY 50', provider: 'kite', points: bars([22000, 22010, 22005, 22030]) } };
  host = resetApp({ phase: 'shell', selection: 'portfolio', conn: 'connected', coreState: 'ready', session: { email: 'a@example.com', provider: 'google', exp: 1 } });
  host.handle('core_request', (args) => {
    if (args['operation'] !== 'market.chart') return [200, {}];
    if (failing) throw new Error('provider down');
    return [200, chart];
  });
});

const description = (element: Element) => document.getElementById(element.getAttribute('aria-describedby') ?? '')?.textContent;

async function flush() {
  await act(async () => {
    for (let turn = 0; turn < 8; turn++) await settle();
  });
}

describe('the price chart', () => {
  it('asks for the range with the benchmark, draws the live tail, and describes the line', async () => {
    renderApp(<PriceChart item={INFY} height={260} active />);
    await flush();
    const calls = host.callsOf('core_request').filter((c) => c.args['operation'] === 'market.chart');
    expect(calls.map((c) => c.args['query'])).toEqual([{ symbol: 'INFY', exchange: 'NSE', venue: 'kite', currency: 'INR', range: '1', benchmark: '1' }]);
    const svg = screen.getByRole('img', { name: 'Price chart for INFY' });
    expect(description(svg)).toBe('5 points, up from 1,500.00 to 1,512.00');
    expect(svg.querySelectorAll('path[data-part=line]')).toHaveLength(1);
    expect(svg.querySelectorAll('path[data-part=area]')).toHaveLength(1);
    expect(svg.querySelector('path[data-part=benchmark]')).toBeNull();
    expect(screen.getByText(/^prev close 1,497/)).toBeTruthy();
    // The value labels are drawn over the line, never under it.
    const labels = svg.querySelector('[data-part=labels]');
    const line = svg.querySelector('path[data-part=line]');
    expect(labels?.querySelectorAll('text')).toHaveLength(6);
    expect(line && labels ? line.compareDocumentPosition(labels) & Node.DOCUMENT_POSITION_FOLLOWING : 0).toBeTruthy();
    expect(screen.getByText('+₹149.70 today')).toBeTruthy();
    expect(screen.getByText(/09:35:00 IST/)).toBeTruthy();
    expect(screen.getByText(/^Source: KITE · INFY · 5-minute bars · updated/)).toBeTruthy();
    expect(screen.getByText('Research-only market context. Not investment advice.')).toBeTruthy();

    fireEvent.pointerMove(svg, { clientX: 380 });
    expect(screen.getByRole('tooltip').textContent).toMatch(/^02 Mar \d\d:\d\d[\d,]+\.\d\d$/);
    fireEvent.pointerLeave(svg);
    expect(screen.queryByRole('tooltip')).toBeNull();
  });

  it('compares with the benchmark in percent, and warns when the benchmark cannot be compared', async () => {
    renderApp(<PriceChart item={INFY} height={260} active />);
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'NIFTY 50' }));
    const svg = screen.getByRole('img', { name: 'Price chart for INFY' });
    expect(svg.querySelector('path[data-part=benchmark]')).toBeTruthy();
    expect(svg.querySelectorAll('path[data-part=area]')).toHaveLength(0);
    expect(screen.getByText('Benchmark: NIFTY 50 · KITE · indexed to % change')).toBeTruthy();
  });

  it('keeps the saved history under a warning when a refresh fails, and shows the FX note for another currency', async () => {
    chart = { ...(chart as object), currency: 'USD', as_of: OPEN };
    renderApp(<PriceChart item={INFY} height={260} active />);
    await flush();
    expect(screen.getByText('Chart quoted in USD; holding tracked in INR. Shapes move together; levels differ by FX.')).toBeTruthy();
    expect(description(screen.getByRole('img', { name: 'Price chart for INFY' }))).toBe('4 points, up from 1,500.00 to 1,508.00');
    failing = true;
    fireEvent.click(screen.getByRole('tab', { name: '1W' }));
    await flush();
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 1200));
    });
    await flush();
    expect(screen.getByText('provider down')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Retry' })).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: '1D' }));
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 1200));
    });
    await flush();
    expect(screen.getByText('Showing saved history from 02 Mar 2026 09:15. provider down')).toBeTruthy();
    expect(screen.getByRole('img', { name: 'Price chart for INFY' })).toBeTruthy();
  });

  it('reads an index as its own chart item', () => {
    const item = itemFromIndex({ spec: 'NSE:NIFTY 50', label: 'NIFTY 50', value: 22110, prev_close: 22000, change_pct: 0.5 } as never);
    expect([item.symbol, item.exchange, item.venue, item.price, item.dayChange, item.live, item.index]).toEqual(['NIFTY 50', 'NSE', 'kite', 22110, 0.5, true, true]);
  });
});

describe('the chart refresh cadence', () => {
  it.each([
    ['d1', '2026-03-02T04:30:00Z', 15_000],
    ['w1', '2026-03-02T04:30:00Z', 15_000],
    ['d1', '2026-03-02T10:30:00Z', 60_000],
    ['w1', '2026-03-07T05:30:00Z', 60_000],
    ['m1', '2026-03-02T04:30:00Z', false],
    ['y1', '2026-03-07T05:30:00Z', false],
  ] as const)('%s at %s refetches every %s', (range, iso, ms) => {
    expect(chartPollMs(range, Date.parse(iso))).toBe(ms);
  });
});
