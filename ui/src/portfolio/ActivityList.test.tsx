import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeHostBridge } from '../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../tests/support/render-app';
import { ActivityList } from './ActivityList';

let host: FakeHostBridge;
let pages: Record<string, unknown>[][];
let held: Promise<void> | null;
let venues: string[];
const trade = (id: number, iso: string) => ({ id, symbol: 'INFY', exchange: 'NSE', venue: 'kite', side: id % 2 ? 'buy' : 'sell', qty: 1, price: 100, currency: 'INR', executed_ts: Date.parse(iso) / 1000 });
const many = (n: number, from: number) => Array.from({ length: n }, (_, i) => trade(from + i, '2026-03-01T05:00:00Z'));

const ops = (name: string) => host.callsOf('core_request').filter((c) => c.args['operation'] === name);

beforeEach(() => {
  held = null;
  venues = ['manual', 'kite'];
  pages = [];
  host = resetApp({ phase: 'shell', selection: 'portfolio', conn: 'connected', coreState: 'ready', session: { email: 'a@example.com', provider: 'google', exp: 1 } });
  host.handle('core_request', async (args) => {
    const op = args['operation'];
    if (op === 'portfolio.activity') {
      if (held) await held;
      const next = pages.shift();
      if (!next) throw new Error('offline');
      return [200, { transactions: next }];
    }
    if (op === 'portfolio.state') return [200, { venues }];
    if (op === 'portfolio.syncActivity') return [200, { warnings: ['Kite session expired', 'Two trades skipped'] }];
    return [200, {}];
  });
});

async function flush() {
  await act(async () => {
    for (let turn = 0; turn < 8; turn++) await settle();
  });
}

describe('the activity list', () => {
  it('groups by the Indian trading date and pages until a short page, dropping duplicates', async () => {
    pages = [[trade(1, '2026-03-02T22:00:00Z'), ...many(99, 2)], [...many(40, 90)]];
    renderApp(<ActivityList enabled />);
    await flush();
    expect(screen.getByRole('region', { name: '3 Mar 2026' })).toBeTruthy();
    expect(screen.getByRole('heading', { name: '1 Mar 2026' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Load older activity' }));
    await flush();
    expect(ops('portfolio.activity').map((c) => c.args['query'])).toEqual([
      { limit: '100', offset: '0' },
      { limit: '100', offset: '100' },
    ]);
    expect(screen.getAllByRole('listitem')).toHaveLength(129);
    expect(screen.queryByRole('button', { name: 'Load older activity' })).toBeNull();
  });

  it('syncs each broker venue once, joins the warnings, reloads, and drops a second Sync while busy, keeping the focus on Sync', async () => {
    pages = [[], [trade(7, '2026-03-02T04:00:00Z')]];
    renderApp(<ActivityList enabled />);
    await flush();
    expect(screen.getByText('Sync trade history from a connected broker to see your transaction timeline here.')).toBeTruthy();
    let release = () => {};
    held = new Promise((resolve) => {
      release = resolve;
    });
    const sync = screen.getByRole('button', { name: 'Sync' });
    act(() => sync.focus());
    fireEvent.click(sync);
    fireEvent.click(sync);
    await flush();
    expect([document.activeElement === sync, sync.hasAttribute('disabled'), sync.getAttribute('aria-disabled')]).toEqual([true, false, 'true']);
    release();
    await flush();
    expect([document.activeElement === sync, sync.getAttribute('aria-disabled')]).toEqual([true, null]);
    expect(ops('portfolio.syncActivity').map((c) => c.args['body'])).toEqual([{ venue: 'kite' }]);
    expect(screen.getByText('Kite session expired · Two trades skipped')).toBeTruthy();
    const row = within(screen.getByRole('region', { name: '2 Mar 2026' })).getByRole('listitem');
    expect(row.textContent).toContain('KITE · NSE');
    expect(row.textContent).toContain('+1.00 @ ₹100.00');
    expect(ops('portfolio.activity')).toHaveLength(2);
  });

  it('shows the fixed message and Retry when the first load fails, and the error text when paging fails', async () => {
    renderApp(<ActivityList enabled />);
    await flush();
    expect(screen.getByText("Couldn't load portfolio data")).toBeTruthy();
    expect(screen.getByText("Couldn't reach the Corvane core.")).toBeTruthy();
    pages = [many(100, 1)];
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Load older activity' }));
    await flush();
    expect(screen.getByRole('alert').textContent).toContain('offline');
    expect(screen.getAllByRole('listitem')).toHaveLength(100);
  });
});
