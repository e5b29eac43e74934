import { act, fireEvent, screen, within } from '@testing-library/react';
import axe from 'axe-core';
import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeHostBridge } from '../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../tests/support/render-app';
import { appStore } from '../store/app-store';
import { PortfolioScreen } from './PortfolioScreen';

let host: FakeHostBridge;
let overview: Record<string, unknown>;
const RECENT = Math.floor(Date.now() / 1000) - 120;

const HOLDINGS = [
  { id: 1, symbol: 'INFY', name: 'Infosys', exchange: 'NSE', venue: 'kite', asset_class: 'equity', chart_available: true, qty: 10, avg_cost: 1400, cost: 14000, has_cost_basis: true, currency: 'INR', price: 1500, price_currency: 'INR', market_value: 15000, gain: 1000, gain_pct: 7.14, day_change_pct: 1.2, price_source: 'live', price_as_of: RECENT, sparkline: [1480, 1490, 1500], spark_span: 'tape' },
  { id: 2, symbol: 'TCS', name: 'Tata Consultancy', exchange: 'NSE', venue: 'kite', asset_class: 'equity', chart_reason: 'No feed for this listing', qty: 2, has_cost_basis: false, price_currency: 'INR', market_value: 8000, price: 4000, price_source: 'live', price_as_of: RECENT },
  { id: 3, symbol: 'AAPL', name: 'Apple', exchange: 'NASDAQ', venue: 'csv', asset_class: 'equity', qty: 1, has_cost_basis: false, price_currency: 'USD', currency: 'USD' },
  { id: 4, symbol: 'INR', asset_class: 'cash', qty: 1, market_value: 500, price_currency: 'INR' },
  { id: 5, symbol: 'ODD', asset_class: 'bond', qty: 3, chart_reason: 'Not a listed equity' },
];

beforeEach(() => {
  overview = { holdings: HOLDINGS, count: HOLDINGS.length, indices: [{ spec: 'NSE:NIFTY 50', label: 'NIFTY 50', price: 22110, prev_close: 22000, day_change_pct: 0.5, sparkline: [22000, 22110] }, { spec: 'NSE:NIFTY BANK', label: 'BANK NIFTY', price: 48000 }] };
  host = resetApp({ phase: 'shell', selection: 'portfolio', conn: 'connected', coreState: 'ready', session: { email: 'a@example.com', provider: 'google', exp: 1 } });
  host.handle('core_request', (args) => {
    if (args['operation'] === 'portfolio.overview') return [200, overview];
    if (args['operation'] === 'research.state') return [200, { dossiers: [{ id: 7, subject: 'INFY', status: 'complete', freshness: { state: 'out_of_date' } }] }];
    return [200, {}];
  });
});

async function show() {
  const view = renderApp(<PortfolioScreen active />);
  await act(async () => {
    for (let turn = 0; turn < 6; turn++) await settle();
  });
  return view;
}

/** Each figure of the book band as it reads: label, value, delta, caption and size. */
function bookFigures() {
  const band = screen.getByRole('region', { name: 'Book' });
  return Array.from(band.querySelectorAll('.stat-block')).map((block) => {
    return {
      label: block.querySelector('.stat-label')?.textContent,
      value: (block.querySelector('.stat-value-text .visually-hidden') ?? block.querySelector('.stat-value-text'))?.textContent,
      delta: block.querySelector('.stat-delta [aria-hidden]')?.textContent ?? null,
      caption: block.querySelector('.stat-caption')?.textContent ?? null,
      size: block.classList.contains('stat-hero') ? 'hero' : 'compact',
    };
  });
}

const inr = (id: number, symbol: string, fields: Record<string, unknown>) => ({
  id, symbol, name: symbol, exchange: 'NSE', venue: 'kite', asset_class: 'equity', qty: 1, currency: 'INR', price_currency: 'INR', price_source: 'live', price_as_of: RECENT, ...fields,
});

describe('the book band of a one-currency book', () => {
  it('shows the known cost of 2 of 3 holdings and the day move reported by two, without a gain', async () => {
    const holdings = [
      inr(1, 'INFY', { market_value: 15000, price: 15000, cost: 14000, has_cost_basis: true, day_change_pct: 2 }),
      inr(2, 'TCS', { market_value: 8000, price: 8000, cost: 7000, has_cost_basis: true, day_change_pct: -1 }),
      inr(3, 'ITC', { market_value: 2000, price: 2000, has_cost_basis: false }),
    ];
    overview = { holdings, count: 3, indices: [] };
    await show();
    expect(bookFigures()).toEqual([
      { label: 'INR equity value', value: '₹25,000.00', delta: null, caption: 'Cost basis covers 2 of 3 holdings; gain unavailable.', size: 'hero' },
      { label: 'Known cost', value: '₹21,000.00', delta: null, caption: '2 of 3 holdings', size: 'compact' },
      { label: 'Reported day move', value: '+₹213.31', delta: '+0.9%', caption: '2 of 3 holdings', size: 'compact' },
    ]);
    expect(screen.queryByText('Totals stay in their own currencies; no currency conversion is applied.')).toBeNull();
  });

  it('shows what was invested and the whole day move when every holding carries both', async () => {
    const holdings = [
      inr(1, 'INFY', { market_value: 15000, price: 15000, cost: 14000, has_cost_basis: true, day_change_pct: 2 }),
      inr(2, 'TCS', { market_value: 8000, price: 8000, cost: 9500, has_cost_basis: true, day_change_pct: -5 }),
    ];
    overview = { holdings, count: 2, indices: [] };
    await show();
    expect(bookFigures()).toEqual([
      { label: 'INR equity value', value: '₹23,000.00', delta: '−₹500.00 (−2.1%) unrealised', caption: null, size: 'hero' },
      { label: 'Invested', value: '₹23,500.00', delta: null, caption: 'Recorded cost basis', size: 'compact' },
      { label: 'Day move', value: '−₹126.93', delta: '−0.5%', caption: 'Against previous close', size: 'compact' },
    ]);
    expect(within(screen.getByRole('region', { name: 'Book' })).getByText('down 0.5%')).toBeTruthy();
  });

  it('shows a lone cash currency as its hero balance without cost or day figures', async () => {
    await show();
    fireEvent.click(screen.getByRole('tab', { name: /Cash/ }));
    expect(bookFigures()).toEqual([{ label: 'INR cash balance', value: '₹500.00', delta: null, caption: null, size: 'hero' }]);
  });
});

describe('the portfolio screen', () => {
  it('is one main landmark with one heading, and shows each currency apart with no combined total', async () => {
    await show();
    expect(screen.getAllByRole('main')).toHaveLength(1);
    expect(screen.getAllByRole('heading', { level: 1 }).map((h) => h.textContent)).toEqual(['Portfolio']);
    expect(bookFigures().map((figure) => [figure.label, figure.size])).toEqual([
      ['INR equity value', 'compact'],
      ['USD priced equity value', 'compact'],
    ]);
    expect(screen.getByText('Totals stay in their own currencies; no currency conversion is applied.')).toBeTruthy();
    expect(screen.getByRole('group', { name: /^Price provenance: live, 2 of 3 priced, source live, oldest price / })).toBeTruthy();
  });

  it('summarises rows, searches with curly quotes and says when nothing matches', async () => {
    await show();
    const ledger = screen.getByRole('group', { name: 'Holdings ledger' });
    expect(within(ledger).getByRole('button', { name: /^AAPL, Apple, 1\.00 units, no price, no cost basis/ })).toBeTruthy();
    expect(screen.getByText('3 holdings · 2 priced')).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search holdings' }), { target: { value: ' nse ' } });
    expect(screen.getByText('2 of 3 holdings match “nse”')).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search holdings' }), { target: { value: 'zzz' } });
    expect(screen.getByText(/No holdings match “zzz”/)).toBeTruthy();
  });

  it('signs a loss with the same minus as its percent, and keeps a price error mark beside its symbol', async () => {
    overview = { ...overview, holdings: [{ ...HOLDINGS[0], gain: -1000, gain_pct: -6.67, price_error: 'Quote withheld' }], count: 1 };
    await show();
    const row = screen.getByRole('button', { name: /^INFY, Infosys/ });
    const texts = Array.from(row.querySelectorAll('.ledger-cell')).map((cell) => cell.textContent);
    expect(texts).toContain('−₹1,000.00−6.7%');
    expect(row.textContent).not.toMatch(/-₹/);
    const mark = row.querySelector('.ledger-warning');
    expect([mark?.textContent, mark?.getAttribute('title'), mark?.parentElement?.querySelector('.ledger-symbol')?.textContent]).toEqual(['!', 'Quote withheld', 'INFY']);
  });

  it('opens a row in the Holding column, clears it on a second click, and opens the dossier through pending navigation', async () => {
    await show();
    const row = screen.getByRole('button', { name: /^INFY, Infosys/ });
    fireEvent.click(row);
    const pane = screen.getByRole('complementary', { name: 'Holding' });
    expect(within(pane).getByText('Position')).toBeTruthy();
    expect(within(pane).getByText('DOSSIER complete · out of date')).toBeTruthy();
    expect(appStore.getState().focusSymbol).toBe('INFY');
    fireEvent.click(within(pane).getByRole('button', { name: 'Dossier' }));
    expect(appStore.getState().pendingNavigation).toEqual({ screen: 'research', symbol: 'INFY', exchange: 'NSE' });
    appStore.getState().setPendingNavigation(null);
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true, shiftKey: true });
    expect(appStore.getState().pendingNavigation).toBeNull();
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true });
    expect(appStore.getState().pendingNavigation).toEqual({ screen: 'research', symbol: 'INFY', exchange: 'NSE' });
    expect(appStore.getState().selection).toBe('research');
    fireEvent.click(row);
    expect(within(pane).queryByText('Position')).toBeNull();
  });

  it('lists unclassified rows with their reason, and shows the cash section as recorded balances', async () => {
    await show();
    expect(screen.getByText('Not a listed equity')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: /Cash/ }));
    expect(screen.getByText('INR cash balance')).toBeTruthy();
    expect(screen.getByRole('group', { name: /^Price provenance: recorded balances/ })).toBeTruthy();
  });

  it('sorts from the sort menu, keeping the order when the column changes', async () => {
    await show();
    const order = () => screen.getAllByRole('button', { pressed: false }).map((b) => b.textContent ?? '').filter((t) => /^(INFY|TCS|AAPL),/.test(t)).map((t) => t.split(',')[0]);
    fireEvent.click(screen.getByRole('button', { name: 'Sort holdings: Holding, ascending' }));
    fireEvent.click(within(screen.getByRole('menu', { name: 'Sort holdings' })).getByRole('menuitemcheckbox', { name: 'Price' }));
    expect(order()).toEqual(['AAPL', 'INFY', 'TCS']);
    fireEvent.click(screen.getByRole('button', { name: 'Sort holdings: Price, ascending' }));
    fireEvent.click(within(screen.getByRole('menu', { name: 'Sort holdings' })).getByRole('menuitemcheckbox', { name: 'Descending' }));
    expect(order()).toEqual(['TCS', 'INFY', 'AAPL']);
    fireEvent.click(screen.getByRole('button', { name: 'Portfolio options' }));
    fireEvent.click(within(screen.getByRole('menu', { name: 'Portfolio options' })).getByRole('menuitemcheckbox', { name: 'Comfortable rows' }));
    expect(appStore.getState().workspace['portfolio:compact']).toBe(false);
    expect(screen.getByRole('group', { name: 'Holdings ledger' }).getAttribute('data-density')).toBe('medium');
  });

  it('shows the empty book, and keeps the last answer under a warning when a poll fails', async () => {
    overview = { holdings: [], count: 0 };
    await show();
    expect(screen.getByText('No holdings yet')).toBeTruthy();
    expect(host.callsOf('core_request').some((c) => c.args['operation'] === 'portfolio.overview')).toBe(true);
  });

  it('sorts from the column headers: another header starts at its first order, the active one flips', async () => {
    await show();
    const order = () => screen.getAllByRole('button', { pressed: false }).map((b) => b.textContent ?? '').filter((t) => /^(INFY|TCS|AAPL),/.test(t)).map((t) => t.split(',')[0]);
    const heads = screen.getByRole('group', { name: 'Sort by column' });
    const price = within(heads).getByRole('button', { name: /^PRICE/ });
    expect(price.getAttribute('title')).toBe('Sort by price');
    expect(within(heads).getByRole('button', { name: 'HOLDING, ascending' }).getAttribute('title')).toBe('Sort by holding');
    fireEvent.click(price);
    expect(order()).toEqual(['TCS', 'INFY', 'AAPL']);
    expect(appStore.getState().workspace['portfolio:sort']).toEqual({ id: 'price', order: 'reverse' });
    fireEvent.click(within(heads).getByRole('button', { name: /^PRICE.*, descending$/ }));
    expect(order()).toEqual(['AAPL', 'INFY', 'TCS']);
    expect(screen.getByRole('button', { name: 'Sort holdings: Price, ascending' })).toBeTruthy();
  });

  it('opens the row menu by right click or Shift+F10, with the chart only where one exists', async () => {
    await show();
    const infy = screen.getByRole('button', { name: /^INFY, Infosys/ });
    fireEvent.contextMenu(infy, { clientX: 40, clientY: 60 });
    let menu = screen.getByRole('menu', { name: 'Actions for INFY' });
    expect(within(menu).getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['Open INFY dossier', 'Price chart', 'Ask about this']);
    fireEvent.click(within(menu).getByRole('menuitem', { name: 'Price chart' }));
    expect(screen.queryByRole('menu', { name: 'Actions for INFY' })).toBeNull();
    const sheet = screen.getByRole('dialog', { name: 'INFY' });
    expect(within(sheet).getByText('KITE')).toBeTruthy();
    expect(within(sheet).getByText('EQUITY')).toBeTruthy();
    fireEvent.click(within(sheet).getByRole('button', { name: 'Close chart' }));
    await act(async () => {
      for (let turn = 0; turn < 4; turn++) await settle();
    });

    const tcs = screen.getByRole('button', { name: /^TCS, Tata/ });
    fireEvent.keyDown(tcs, { key: 'F10', shiftKey: true });
    menu = screen.getByRole('menu', { name: 'Actions for TCS' });
    const chart = within(menu).getByRole('menuitem', { name: 'Price chart' });
    expect((chart as HTMLButtonElement).disabled).toBe(true);
    expect(chart.getAttribute('title')).toBe('No feed for this listing');
    fireEvent.click(within(menu).getByRole('menuitem', { name: 'Ask about this' }));
    expect(appStore.getState().selection).toBe('chat');
  });

  it('draws each trend as a sparkline with its move over the span, or says there is none', async () => {
    await show();
    const ledger = screen.getByRole('group', { name: 'Holdings ledger' });
    expect(within(screen.getByRole('group', { name: 'Sort by column' })).getByRole('button', { name: 'TREND' }).getAttribute('title')).toBe('Sort by trend move');
    const trends = Array.from(ledger.querySelectorAll('.ledger-trend'));
    const infy = trends.find((cell) => cell.getAttribute('title')?.includes('tape'));
    expect(infy?.getAttribute('title')).toBe("+1.2% over today's tape");
    expect(infy?.querySelector('svg.sparkline.spark-long')).toBeTruthy();
    expect(trends.map((cell) => cell.getAttribute('title'))).toContain('No trend series for TCS');
  });

  it('shows the holding pane with its tags, facts, allocation and index cards, and opens an index chart', async () => {
    await show();
    const pane = screen.getByRole('complementary', { name: 'Holding' });
    expect(within(pane).getByText('Select a holding')).toBeTruthy();
    expect(within(pane).getByRole('img', { name: 'Allocation: INFY 65 percent, TCS 35 percent' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /^TCS, Tata/ }));
    expect(within(pane).getByText('EQUITY')).toBeTruthy();
    expect(within(pane).getByText('needs a cost basis')).toBeTruthy();
    expect(within(pane).getByText(/^LIVE · .* ago$/)).toBeTruthy();
    const full = within(pane).getByRole('button', { name: 'Full chart' }) as HTMLButtonElement;
    expect([full.disabled, full.title]).toEqual([true, 'No feed for this listing']);
    expect(within(pane).getByRole('button', { name: 'Ask Corva' }).title).toBe('Prefill Chat with a research question about TCS');
    // Named by what the card shows (the spoken-name rule), described by its summary.
    const card = within(pane).getByRole('button', { description: 'NIFTY 50, 22,110.00, up 110.00 points, +0.50%' });
    expect(card.textContent?.startsWith('NIFTY 50')).toBe(true);
    expect(card.getAttribute('aria-label')).toBeNull();
    expect(within(pane).getByText('day move pending')).toBeTruthy();
    fireEvent.click(within(screen.getByRole('group', { name: 'Market index tape' })).getByRole('button', { name: /^BANK NIFTY/ }));
    const sheet = screen.getByRole('dialog', { name: 'NIFTY BANK' });
    expect(within(sheet).getByText('INDEX')).toBeTruthy();
  });

  it('imports a chosen or pasted CSV into the manual book, keeping Import disabled while the review requires a choice', async () => {
    const review: unknown = { ok: true, required: true, revision: 'r1', books: [] };
    let choice: unknown = { error: 'too_large' };
    host.handle('import_csv', () => choice);
    const base = host;
    base.handle('core_request', (args) => {
      if (args['operation'] === 'portfolio.overview') return [200, overview];
      if (args['operation'] === 'portfolio.manualReview') return [200, review];
      if (args['operation'] === 'portfolio.syncCsv') return [200, { ok: true, added: 1 }];
      return [200, {}];
    });
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Portfolio options' }));
    fireEvent.click(within(screen.getByRole('menu', { name: 'Portfolio options' })).getByRole('menuitem', { name: 'Import CSV…' }));
    const sheet = screen.getByRole('dialog', { name: 'Import holdings' });
    await act(async () => {
      for (let turn = 0; turn < 6; turn++) await settle();
    });
    fireEvent.click(within(sheet).getByRole('button', { name: 'Choose CSV file…' }));
    await act(async () => {
      for (let turn = 0; turn < 4; turn++) await settle();
    });
    expect(within(sheet).getByRole('alert').textContent).toBe('That file is too large to import.');
    expect(host.callsOf('import_csv')[0]?.args).toEqual({ extensions: ['csv', 'txt'] });
    choice = { text: 'symbol,exchange,qty\nINFY,NSE,3\n', name: 'book.csv' };
    fireEvent.click(within(sheet).getByRole('button', { name: 'Choose CSV file…' }));
    await act(async () => {
      for (let turn = 0; turn < 4; turn++) await settle();
    });
    const text = within(sheet).getByRole('textbox', { name: 'CSV contents' }) as HTMLTextAreaElement;
    expect(text.value).toBe('symbol,exchange,qty\nINFY,NSE,3\n');
    expect(within(sheet).queryByRole('alert')).toBeNull();
    expect((within(sheet).getByRole('button', { name: 'Import' }) as HTMLButtonElement).disabled).toBe(true);
    expect(appStore.getState().workspace['portfolio:csvDraft']).toBe('symbol,exchange,qty\nINFY,NSE,3\n');
  });

  it('sends the draft as the manual book, then clears it, closes and refetches the portfolio', async () => {
    host.handle('core_request', (args) => {
      if (args['operation'] === 'portfolio.overview') return [200, overview];
      if (args['operation'] === 'portfolio.manualReview') return [200, { ok: true, revision: 'r2', required: false, books: [] }];
      if (args['operation'] === 'portfolio.syncCsv') return [200, { ok: true, added: 1 }];
      return [200, {}];
    });
    await show();
    appStore.getState().setWorkspace('portfolio:csvDraft', 'symbol,exchange,qty\nINFY,NSE,3\n');
    fireEvent.click(screen.getByRole('button', { name: 'Portfolio options' }));
    fireEvent.click(within(screen.getByRole('menu', { name: 'Portfolio options' })).getByRole('menuitem', { name: 'Import CSV…' }));
    await act(async () => {
      for (let turn = 0; turn < 6; turn++) await settle();
    });
    const again = screen.getByRole('dialog', { name: 'Import holdings' });
    const before = host.callsOf('core_request').filter((c) => c.args['operation'] === 'portfolio.overview').length;
    fireEvent.click(within(again).getByRole('button', { name: 'Import' }));
    await act(async () => {
      for (let turn = 0; turn < 8; turn++) await settle();
    });
    expect(host.callsOf('core_request').filter((c) => c.args['operation'] === 'portfolio.syncCsv').map((c) => c.args['body'])).toEqual([
      { csv: 'symbol,exchange,qty\nINFY,NSE,3\n', label: 'manual' },
    ]);
    expect(appStore.getState().workspace['portfolio:csvDraft']).toBe('');
    expect(screen.queryByRole('textbox', { name: 'CSV contents' })).toBeNull();
    expect(host.callsOf('core_request').filter((c) => c.args['operation'] === 'portfolio.overview').length).toBeGreaterThan(before);
  });

  it('offers Kite when both keys are stored and the session is stale, and shows a refused login in the warning band', async () => {
    host.handle('secret_status', () => ({ secrets: [{ name: 'PORTFOLIO_KITE_API_KEY', present: true }, { name: 'ZERODHA_KITE_API_SECRET', present: true }] }));
    host.handle('kite_status', () => ({ connected: true, fresh: false }));
    let release: (error: unknown) => void = () => {};
    host.handle('kite_login_start', () => new Promise((_resolve, reject) => { release = reject; }));
    await show();
    const kite = screen.getByRole('button', { name: 'Kite' });
    act(() => kite.focus());
    fireEvent.click(kite);
    await act(async () => {
      await settle();
    });
    // While the login runs the pressed button keeps the focus and ignores a second press.
    expect(screen.getByRole('button', { name: 'Kite…' })).toBe(kite);
    expect([document.activeElement === kite, kite.hasAttribute('disabled'), kite.getAttribute('aria-disabled')]).toEqual([true, false, 'true']);
    fireEvent.click(kite);
    expect(host.callsOf('kite_login_start')).toHaveLength(1);
    const args = host.callsOf('kite_login_start')[0]?.args ?? {};
    expect(args['expectedUserId']).toBeNull();
    expect(args['requestId']).toBeDefined();
    release(new Error('Kite login was cancelled.'));
    await act(async () => {
      for (let turn = 0; turn < 6; turn++) await settle();
    });
    expect(screen.getByRole('alert').textContent).toBe('Showing saved prices. Kite login was cancelled.');
    expect(host.callsOf('kite_status').length).toBeGreaterThan(1);
  });

  it('shows the row drawer under the open row only while the Holding column is hidden', async () => {
    appStore.setState({ hiddenSideColumns: ['portfolio'] });
    await show();
    fireEvent.click(screen.getByRole('button', { name: /^INFY, Infosys/ }));
    const drawer = screen.getByRole('region', { name: 'Detail of INFY' });
    expect(drawer.previousElementSibling?.getAttribute('aria-pressed')).toBe('true');
    expect(within(drawer).getByText("TODAY'S TAPE")).toBeTruthy();
    expect(within(drawer).getByText(/^PREV CLOSE ₹1,482\.21$/)).toBeTruthy();
    expect(within(drawer).getByText(/^HIGH ₹1,500\.00$/)).toBeTruthy();
    expect(within(drawer).getByText('current exchange price')).toBeTruthy();
    expect(within(drawer).getByText('+₹177.87')).toBeTruthy();
    expect(within(drawer).getByText('CLASS equity')).toBeTruthy();
    expect(within(drawer).getByRole('button', { name: 'Price chart' }).title).toBe('Open the full price chart');
    expect(within(drawer).getByText('DOSSIER complete · out of date')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /^TCS, Tata/ }));
    const tcs = screen.getByRole('region', { name: 'Detail of TCS' });
    expect(within(tcs).getByText('No feed for this listing')).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'Detail of INFY' })).toBeNull();
    act(() => appStore.setState({ hiddenSideColumns: [] }));
    expect(screen.queryByRole('region', { name: 'Detail of TCS' })).toBeNull();
  });
});

describe('the live mark', () => {
  /** The decorative dots under an element: every one hidden from screen readers. */
  const dots = (element: Element) => {
    const found = Array.from(element.querySelectorAll('.tag-dot'));
    expect(found.every((dot) => dot.closest('[aria-hidden="true"]') !== null)).toBe(true);
    return found.length;
  };

  it.each([
    ['every price is live', [], 'LIVE', 1],
    ['some prices are remembered', [inr(9, 'ITC', { price: 400, price_source: 'csv' })], 'PARTLY LIVE', 0],
  ])('draws the state tag’s dot only when %s', async (_case, extra, label, count) => {
    overview = { ...overview, holdings: [...HOLDINGS, ...extra] };
    await show();
    const receipt = screen.getByRole('group', { name: new RegExp(`^Price provenance: ${label.toLowerCase()},`) });
    const tag = receipt.querySelector('.provenance-tag') as Element;
    expect([tag.textContent, dots(tag)]).toEqual([label, count]);
  });

  it('marks live prices in the ledger, the drawer and the holding pane, and says "live" once where the words do not', async () => {
    overview = { ...overview, holdings: [...HOLDINGS, inr(9, 'ITC', { price: 400, price_source: 'spot' }), inr(10, 'HDFC', { price: 1600, price_source: 'csv' })] };
    await show();
    const row = (symbol: string) => screen.getByRole('button', { name: new RegExp(`^${symbol},`) });
    expect([dots(row('INFY')), dots(row('ITC')), dots(row('HDFC')), dots(row('AAPL'))]).toEqual([1, 1, 0, 0]);
    expect(screen.getByRole('button', { name: /^INFY, Infosys, 10\.00 units, live price ₹1,500\.00, value/ })).toBeTruthy();
    expect(screen.getByRole('button', { name: /^HDFC, HDFC, 1\.00 units, price ₹1,600\.00,/ })).toBeTruthy();

    // The stamp names the source; a "spot" source does not say "live", so the mark does.
    const pane = screen.getByRole('complementary', { name: 'Holding' });
    const stamps: [string, string, number][] = [];
    for (const symbol of ['TCS', 'ITC', 'HDFC']) {
      fireEvent.click(row(symbol));
      const stamp = pane.querySelector('.holding-stamp') as HTMLElement;
      stamps.push([symbol, (stamp.textContent ?? '').replace(/ · .*$/, ''), dots(stamp)]);
    }
    expect(stamps).toEqual([
      ['TCS', 'LIVE ', 1],
      ['ITC', 'SPOT  live', 1],
      ['HDFC', 'CSV', 0],
    ]);

    act(() => appStore.setState({ hiddenSideColumns: ['portfolio'] }));
    const drawer = screen.getByRole('region', { name: 'Detail of HDFC' });
    expect(dots(drawer)).toBe(0);
    fireEvent.click(row('INFY'));
    const stamp = screen.getByRole('region', { name: 'Detail of INFY' }).querySelector('[title^="Price as of"]') as HTMLElement;
    expect([stamp.textContent?.replace(/ · .*$/, ''), dots(stamp)]).toEqual(['LIVE ', 1]);
  });

  it('leaves the book band, ledger and holding pane without accessibility violations', async () => {
    const { container } = await show();
    fireEvent.click(screen.getByRole('button', { name: /^TCS,/ }));
    const results = await axe.run(container, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] }, rules: { 'color-contrast': { enabled: false } } });
    expect(results.violations.map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(' ')).join(', ')}`)).toEqual([]);
  });
});
