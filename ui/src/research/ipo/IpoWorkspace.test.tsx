import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { appStore, INITIAL_FIELDS } from '../../store/app-store';
import { IpoWorkspace } from './IpoWorkspace';

const ops = vi.hoisted(() => ({
  ipoState: vi.fn(),
  openIPO: vi.fn(),
  refreshIPO: vi.fn(),
  restartIPO: vi.fn(),
  chat: vi.fn(),
}));
vi.mock('../../ops/operations', () => ({ operations: ops }));
vi.mock('../../bridge/commands', () => ({ commands: { openExternal: vi.fn(() => Promise.resolve()) } }));

const rows = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ metric: `m_${i}`, value: i, source_url: i === 0 ? 'javascript:alert(1)' : undefined }));

const STATE = {
  ok: true,
  offering: { offering_id: '42', name: 'Acme Ltd', board: 'mainboard', exchanges: ['NSE'], cin: 'U1' },
  dossier: { status: 'open', stage_cursor: 'offer' },
  stages: [{ stage_key: 'identity_timeline', status: 'complete' }],
  terms: { price_band: { min: 95, max: 100 }, currency: 'INR', total_cr: 1200 },
  financials: rows(120),
  evidence: [{ claim: '<img src=x onerror=alert(1)>', source_url: 'http://www.nseindia.com/x' }],
};

function show() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <IpoWorkspace offeringId="42" active />
    </QueryClientProvider>,
  );
}

beforeEach(() => {
  appStore.setState({ ...INITIAL_FIELDS, conn: 'connected' });
  for (const fn of Object.values(ops)) fn.mockReset();
  ops.ipoState.mockResolvedValue(STATE);
});

describe('IPO workspace', () => {
  it('shows terms, progress, the first 80 financial rows and untrusted text as text', async () => {
    const view = show();
    expect(await screen.findByRole('heading', { name: 'Acme Ltd' })).toBeTruthy();
    expect(screen.getByText('₹95.00–₹100.00')).toBeTruthy();
    expect(screen.getByText('₹1,200.00 cr')).toBeTruthy();
    expect(screen.getByText('1 / 9 filed')).toBeTruthy();
    const table = view.container.querySelector('table')!;
    expect(table.querySelectorAll('tbody tr')).toHaveLength(80);
    expect(table.querySelector('tbody tr td:last-child')!.textContent).toBe('—');
    expect(screen.getByText('<img src=x onerror=alert(1)>')).toBeTruthy();
    expect(view.container.querySelector('img')).toBeNull();
    expect(screen.queryByRole('link', { name: 'Source' })).toBeNull();
  });

  it('runs the analysis through chat under the offering name and ends when the cursor stays', async () => {
    ops.chat.mockResolvedValue({ ok: true });
    show();
    fireEvent.click(await screen.findByRole('button', { name: 'Run Analysis' }));
    await vi.waitFor(() => expect(ops.chat).toHaveBeenCalledTimes(1));
    const [message, options] = ops.chat.mock.calls[0] as [string, { sessionId: string }];
    expect(message).toBe(
      'Continue the IPO research dossier for Acme Ltd (offering_id 42) from its current stage. Open it first if it does not exist yet. Do not start over.',
    );
    expect(options.sessionId).toBe('default');
    await screen.findByRole('button', { name: 'Run Analysis' });
    expect(appStore.getState().activeRun).toBeNull();
  });

  it('blocks Start while a stock run holds the slot, and offers Retry when the state cannot be read', async () => {
    appStore.getState().claimRun('stock', 'TCS');
    show();
    const start = await screen.findByRole('button', { name: 'Run Analysis' });
    expect((start as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText(/^TCS research is running\./)).toBeTruthy();

    ops.ipoState.mockReset();
    ops.ipoState.mockResolvedValue({ ok: false });
    appStore.setState({ ...INITIAL_FIELDS, conn: 'connected' });
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    render(
      <QueryClientProvider client={client}>
        <IpoWorkspace offeringId="7" active />
      </QueryClientProvider>,
    );
    expect(await screen.findByRole('heading', { name: 'IPO unavailable' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Retry' })).toBeTruthy();
  });

  it('lists the code-computed period comparisons under the financials, toned by direction', async () => {
    ops.ipoState.mockResolvedValue({
      ...STATE,
      financials: [],
      financial_comparisons: [
        { metric: 'total_revenue', comparison: 'yoy', previous_period: 'FY24', current_period: 'FY25', growth_pct: '18.456' },
        { metric: 'pat', comparison: 'interim', current_period: 'H1 FY26', growth_pct: -3.2 },
        { comparison: 'yoy', metric: '<b>ebitda</b>', growth_pct: 'n/a' },
      ],
    });
    show();
    const heading = await screen.findByRole('heading', { name: 'Code-computed period comparisons' });
    expect(screen.getByText('No verified financial rows have been extracted yet.')).toBeTruthy();
    const rows = [...within(screen.getByRole('list', { name: 'Code-computed period comparisons' })).getAllByRole('listitem')];
    expect(rows.map((li) => [...li.children].map((c) => c.textContent))).toEqual([
      ['Total Revenue', 'YOY', 'FY24 → FY25', '+18.46%'],
      ['Pat', 'INTERIM', '— → H1 FY26', '\u22123.20%'],
      ['<b>ebitda</b>', 'YOY', '— → —', 'not comparable'],
    ]);
    expect(rows.map((li) => li.lastElementChild!.className)).toEqual([
      'ipo-growth ipo-tone-ok',
      'ipo-growth ipo-tone-bad',
      'ipo-growth ipo-tone-neutral',
    ]);
    expect(heading.closest('section')!.querySelector('b')).toBeNull();
  });

  it('shows no comparisons block without comparisons', async () => {
    show();
    await screen.findByRole('heading', { name: 'Restated financial statements' });
    expect(screen.queryByRole('heading', { name: 'Code-computed period comparisons' })).toBeNull();
  });

  it('marks unofficial lifecycle events with a warning dot and names the refresh spinner', async () => {
    ops.ipoState.mockResolvedValue({
      ...STATE,
      timeline: [
        { event_type: 'rhp_filed', date: '2026-02-20', official: true },
        { event_type: 'anchor_allotment', official: 'unverified' },
        { label: 'Basis of allotment', event_type: 'allotment', date: '2026-03-09' },
      ],
    });
    let finish: (value: unknown) => void = () => undefined;
    ops.refreshIPO.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    show();
    const heading = await screen.findByRole('heading', { name: 'Official lifecycle' });
    const events = [...heading.parentElement!.querySelectorAll('li')].map((li) => [
      li.textContent,
      li.querySelector('.ipo-dot')!.classList.contains('ipo-dot-warn'),
    ]);
    expect(events).toEqual([
      ['Rhp Filed 2026-02-20', false],
      ['Anchor Allotment Date pending', true],
      ['Basis of allotment 2026-03-09', false],
    ]);

    const refresh = screen.getByRole('button', { name: 'Refresh state' });
    fireEvent.click(refresh);
    expect(within(refresh).getByRole('status', { name: 'Refreshing' })).toBeTruthy();
    expect(refresh.getAttribute('aria-disabled')).toBe('true');
    finish({ ok: true });
    await vi.waitFor(() => expect(within(refresh).queryByRole('status')).toBeNull());
  });

  it('restarts only after the confirmation and re-reads the state', async () => {
    ops.restartIPO.mockResolvedValue({ ok: true });
    show();
    fireEvent.click(await screen.findByRole('button', { name: 'Restart' }));
    const dialog = await screen.findByRole('dialog', { name: 'Restart IPO analysis?' });
    expect(dialog.textContent).toContain('Starts a new dossier revision at stage 1. The prior revision remains stored.');
    expect(ops.restartIPO).not.toHaveBeenCalled();
    const reads = ops.ipoState.mock.calls.length;
    const buttons = screen.getAllByRole('button', { name: 'Restart' });
    fireEvent.click(buttons[buttons.length - 1]!);
    await vi.waitFor(() => expect(ops.restartIPO).toHaveBeenCalledWith('42'));
    await vi.waitFor(() => expect(ops.ipoState.mock.calls.length).toBeGreaterThan(reads));
  });
});
