import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeHostBridge } from '../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../tests/support/render-app';
import { appStore } from '../store/app-store';
import { MirrorFeeder } from './MirrorFeeder';
import { TrayPage } from './TrayPage';

let host: FakeHostBridge;

const LOADED = {
  conn: 'connected',
  signed_in: true,
  loaded: true,
  day_moves: [{ currency: 'INR', pct: 1.234, valued: 400_000 }, { currency: 'USD', pct: -1.5, valued: 100 }],
  research: { subject: 'TCS', step: 3 },
  markets: [
    { label: 'Nifty 50', pct: -0.42, price: 22000.5, prev_close: 22100, sparkline: [1, 2, 3] },
    { label: 'Sensex', pct: null, price: null, prev_close: null, sparkline: [] },
  ],
};

async function showTray(initial: unknown) {
  host.handle('tray_mirror_get', () => initial);
  render(<TrayPage />);
  await act(async () => {
    for (let turn = 0; turn < 4; turn++) await settle();
  });
}

beforeEach(() => {
  host = resetApp();
});

describe('the tray page', () => {
  it('shows the day move, the running research and the markets of a loaded snapshot', async () => {
    await showTray(LOADED);
    expect(screen.getByRole('main', { name: 'Corvane' })).toBeTruthy();
    expect(screen.getByText('DAY MOVE')).toBeTruthy();
    expect(screen.getByRole('listitem', { name: 'Day move +1.23 percent over ₹4,00,000.00 valued' })).toBeTruthy();
    expect(screen.getByRole('listitem', { name: 'Day move -1.50 percent over $100.00 valued' })).toBeTruthy();
    expect(screen.getByText('Researching TCS — step 3 of 10')).toBeTruthy();
    const nifty = screen.getByRole('listitem', { name: 'Nifty 50, 22000.50, -0.4%' });
    const spark = nifty.querySelector('svg.sparkline');
    expect(spark?.getAttribute('class')).toContain('spark-short');
    // Three points across 56 × 14, the baseline 22,100 well above them.
    expect(spark?.querySelector('path')?.getAttribute('d')).toBe('M0.70 13.30 L28.00 13.30 L55.30 13.30');
    expect(screen.getByRole('listitem', { name: 'Sensex, no value' })).toBeTruthy();
    expect(screen.getByText("From the Portfolio surface's quote batch — open the window for the full tape.")).toBeTruthy();
    expect(screen.getByText('Research only')).toBeTruthy();
    expect(host.callsOf('tray_popover_fit')).toEqual([]);
    expect(host.callsOf('core_request')).toEqual([]);
  });

  it('draws a sparkline from the points against the previous close', async () => {
    await showTray({ ...LOADED, markets: [{ label: 'Idx', pct: 1, price: 3, prev_close: 1, sparkline: [1, 2, 3] }] });
    const path = document.querySelector('svg.sparkline path')?.getAttribute('d');
    expect(path).toBe('M0.70 13.30 L28.00 7.00 L55.30 0.70');
    expect(document.querySelector('svg.sparkline')?.getAttribute('class')).toContain('spark-long');
  });

  it.each([
    ['no snapshot yet', null, 'core offline', false],
    ['connecting', { conn: 'connecting', signed_in: true, loaded: false }, 'connecting…', false],
    ['offline and signed in', { conn: 'disconnected', signed_in: true, loaded: false }, 'core offline', true],
    ['offline and signed out', { conn: 'disconnected', signed_in: false, loaded: false }, 'core offline', false],
    ['exhausted', { conn: 'exhausted', signed_in: true, loaded: false }, 'core needs a restart', true],
    // Connected, the portfolio not loaded yet: the core is there, so nothing says otherwise.
    ['connected before the overview loads', { conn: 'connected', signed_in: true, loaded: false }, null, false],
  ])('without data: %s', async (_name, snapshot, text, restart) => {
    await showTray(snapshot);
    const states = ['core offline', 'connecting…', 'core needs a restart'];
    expect(states.filter((state) => screen.queryByText(state) !== null)).toEqual(text === null ? [] : [text]);
    expect(screen.queryByRole('button', { name: 'Restart Core' }) !== null).toBe(restart);
    expect(screen.getByRole('button', { name: 'Quit Corvane' })).toBeTruthy();
  });

  it('follows the mirror event and sends its three commands', async () => {
    await showTray(null);
    act(() => host.emit('tray://mirror', { conn: 'exhausted', signed_in: true, loaded: false }));
    fireEvent.click(screen.getByRole('button', { name: 'Restart Core' }));
    fireEvent.click(screen.getByRole('button', { name: 'Quit Corvane' }));
    fireEvent.click(screen.getByRole('button', { name: 'Open window' }));
    expect(host.calls.map((c) => c.command).filter((c) => !c.startsWith('plugin:'))).toEqual([
      'tray_mirror_get',
      'core_restart',
      'quit_app',
      'show_main',
    ]);
    act(() => host.emit('tray://mirror', LOADED));
    expect(screen.getByText('DAY MOVE')).toBeTruthy();
  });
});

describe('the mirror feeder', () => {
  it('sends one sanitised snapshot once its inputs stay still', async () => {
    host.handle('core_request', (args) =>
      args['operation'] === 'portfolio.overview'
        ? [200, { holdings: [{ symbol: 'A', market_value: 100, day_change_pct: 2, price_currency: 'INR' }], indices: [{ label: 'Nifty 50', day_change_pct: 0.5, price: 1, sparkline: [1, null, 2] }] }]
        : [200, {}],
    );
    appStore.setState({ phase: 'shell', conn: 'connected', coreState: 'ready' });
    renderApp(<MirrorFeeder />);
    await act(async () => {
      for (let turn = 0; turn < 6; turn++) await settle();
    });
    expect(host.callsOf('tray_mirror_set')).toEqual([]);
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 2_100));
    });
    const sets = host.callsOf('tray_mirror_set');
    expect(sets).toHaveLength(1);
    expect(sets[0]?.args).toEqual({
      snapshot: {
        conn: 'connected',
        signed_in: true,
        loaded: true,
        day_moves: [{ currency: 'INR', pct: 2, valued: 100 }],
        research: null,
        markets: [{ label: 'Nifty 50', pct: 0.5, price: 1, prev_close: null, sparkline: [1, 2] }],
      },
    });
  });
});
