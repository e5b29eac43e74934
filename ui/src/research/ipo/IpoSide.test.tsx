import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { appStore, INITIAL_FIELDS } from '../../store/app-store';
import { IpoSide } from './IpoSide';

const ops = vi.hoisted(() => ({
  ipoCurrent: vi.fn(),
  ipoList: vi.fn(),
  discoverIPO: vi.fn(),
  openIPO: vi.fn(),
}));
const openExternal = vi.hoisted(() => vi.fn(() => Promise.resolve()));
vi.mock('../../ops/operations', () => ({ operations: ops }));
vi.mock('../../bridge/commands', () => ({ commands: { openExternal } }));

const ACME = {
  offering_id: 'acme-1',
  canonical_name: 'Acme Ltd',
  exchange_segment: 'NSE, BSE',
  match_reasons: ['exact name'],
  official_source_url: 'https://www.nseindia.com/ipo/acme',
  open_date: '2026-03-04',
  close_date: '2026-03-06',
};

function show() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <IpoSide active />
    </QueryClientProvider>,
  );
}

beforeEach(() => {
  appStore.setState({ ...INITIAL_FIELDS, conn: 'connected' });
  for (const fn of Object.values(ops)) fn.mockReset();
  openExternal.mockClear();
  ops.ipoCurrent.mockResolvedValue({ ok: true, candidates: [], warnings: [] });
  ops.ipoList.mockResolvedValue({ ok: true, offerings: [{ offering_id: 'o9', name: 'Beta Ltd', saved: true }, { id: 'x', saved: false }] });
});

describe('IPO side column', () => {
  it('discovers, links the official record through the host, and opens the workspace', async () => {
    ops.discoverIPO.mockResolvedValue({
      ok: true,
      candidates: [ACME, { name: '<img src=x onerror=alert(1)>', official_source_url: 'javascript:alert(1)' }],
      sources_declined: ['chittorgarh', { source: 'Grey wire', reason: 'Not a primary source.' }, { reason: 'nameless' }],
    });
    ops.openIPO.mockResolvedValue({ ok: true, offering: { id: 'acme-1' } });
    const view = show();
    expect(await screen.findByText('No issue is open or announced right now. Closed issues are never listed here.')).toBeTruthy();
    expect(await screen.findByRole('button', { name: /Beta Ltd/ })).toBeTruthy();

    fireEvent.change(screen.getByRole('searchbox', { name: 'Search IPOs' }), { target: { value: ' Acme ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Discover' }));
    expect(await screen.findByRole('heading', { name: 'Discovery results' })).toBeTruthy();
    expect(ops.discoverIPO).toHaveBeenCalledWith('Acme');
    expect(screen.getByText('Issue 2026-03-04 → 2026-03-06')).toBeTruthy();
    expect(screen.getByText('<img src=x onerror=alert(1)>')).toBeTruthy();
    expect(view.container.querySelector('img')).toBeNull();
    // Declined sources are named, whether the core sent a name or a record.
    expect(screen.getByText('Unavailable sources: chittorgarh, Grey wire')).toBeTruthy();

    const links = screen.getAllByRole('link', { name: 'Official record' });
    expect(links).toHaveLength(1);
    fireEvent.click(links[0]!);
    expect(openExternal).toHaveBeenCalledWith('https://www.nseindia.com/ipo/acme');

    const row = links[0]!.closest('li')!;
    fireEvent.click(within(row).getByRole('button', { name: 'Open' }));
    await vi.waitFor(() => expect(appStore.getState().ipoOpenOfferingID).toBe('acme-1'));
    const [query, candidate] = ops.openIPO.mock.calls[0] as [string, Record<string, unknown>];
    expect(query).toBe('Acme Ltd');
    expect(candidate).toMatchObject({ name: 'Acme Ltd', exchange_segment: 'NSE, BSE', match_reasons: ['exact name'], verified: true });
  });

  it.each([
    [{ ok: false, detail: 'Registry offline' }, 'Registry offline'],
    [{ ok: false, error: { message: 'Bad query' } }, 'Bad query'],
    [{ ok: false }, 'Discovery failed.'],
  ])('shows the refusal of %j', async (answer, text) => {
    ops.discoverIPO.mockResolvedValue(answer);
    show();
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search IPOs' }), { target: { value: 'Acme' } });
    fireEvent.keyDown(screen.getByRole('searchbox', { name: 'Search IPOs' }), { key: 'Enter' });
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(screen.getByRole('heading', { name: 'No verified match' })).toBeTruthy();
  });

  it('labels the spinners of discovery and of both refreshes', async () => {
    let discovered: (value: unknown) => void = () => undefined;
    ops.discoverIPO.mockReturnValue(new Promise((resolve) => (discovered = resolve)));
    show();
    await screen.findByRole('button', { name: /Beta Ltd/ });
    const current = screen.getByRole('button', { name: 'Refresh current IPOs' });
    const saved = screen.getByRole('button', { name: 'Refresh saved IPO research' });
    expect(within(current).queryByRole('status')).toBeNull();
    expect(within(saved).queryByRole('status')).toBeNull();

    let read: (value: unknown) => void = () => undefined;
    ops.ipoCurrent.mockReturnValue(new Promise((resolve) => (read = resolve)));
    let listed: (value: unknown) => void = () => undefined;
    ops.ipoList.mockReturnValue(new Promise((resolve) => (listed = resolve)));
    fireEvent.click(current);
    fireEvent.click(saved);
    expect(await within(current).findByRole('status', { name: 'Reading' })).toBeTruthy();
    expect(await within(saved).findByRole('status', { name: 'Refreshing' })).toBeTruthy();
    expect(current.getAttribute('aria-disabled')).toBe('true');
    read({ ok: true, candidates: [] });
    listed({ ok: true, offerings: [] });
    await vi.waitFor(() => expect(within(current).queryByRole('status')).toBeNull());
    await vi.waitFor(() => expect(within(saved).queryByRole('status')).toBeNull());

    fireEvent.change(screen.getByRole('searchbox', { name: 'Search IPOs' }), { target: { value: 'Acme' } });
    const discover = screen.getByRole('button', { name: 'Discover' });
    fireEvent.click(discover);
    expect(await within(discover).findByRole('status', { name: 'Searching' })).toBeTruthy();
    expect(discover.textContent).toBe('Discover');
    discovered({ ok: true, candidates: [] });
    expect(await screen.findByRole('heading', { name: 'No verified match' })).toBeTruthy();
  });

  it('says why an open gave no offering', async () => {
    ops.ipoCurrent.mockResolvedValue({ ok: true, candidates: [ACME] });
    ops.openIPO.mockResolvedValue({ ok: true, offering: { id: '' } });
    show();
    fireEvent.click(await screen.findByRole('button', { name: 'Open' }));
    expect((await screen.findByRole('alert')).textContent).toBe('The IPO workspace could not be opened.');
    expect(appStore.getState().ipoOpenOfferingID).toBeNull();
  });
});
