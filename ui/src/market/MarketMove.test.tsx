import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FakeHostBridge } from '../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../tests/support/render-app';
import { appStore } from '../store/app-store';
import { createLiveRegion, removeLiveRegion } from '../ui/announce';
import { MarketMoveTracker } from './MarketMoveTracker';
import { MarketScreen } from './MarketScreen';
import { MARKET_STATE_KEY } from './queries';

// Monday 2 March 2026, 14:39 IST; the close unlocks at 15:40.
const NOW = Date.UTC(2026, 2, 2, 9, 9) / 1000;
const UNLOCK = Date.UTC(2026, 2, 2, 10, 10) / 1000;

let host: FakeHostBridge;
let marketState: Record<string, unknown>;
let reportAnswer: unknown;
let runAnswer: unknown;
let region: HTMLElement;

const baseState = (patch: Record<string, unknown> = {}) => ({
  ok: true,
  now_ts: NOW,
  clock: { phase: 'open', session_date: '2026-03-02', context: '', unlocks_at: UNLOCK },
  report: { session_date: '2026-02-27', run_id: 7, status: 'complete', as_of: NOW - 3 * 86_400 },
  active_run: null,
  due: null,
  limits: { runs_cap: null, cooldown_until: null },
  requirements: { llm: 'ok' },
  ...patch,
});

const ops = () => host.callsOf('core_request').map((c) => c.args['operation']);

beforeEach(() => {
  marketState = baseState();
  reportAnswer = { ok: true, report: null, previous: null };
  runAnswer = { ok: true, id: 9, status: 'running' };
  host = resetApp({ phase: 'shell', selection: 'chat', conn: 'connected', coreState: 'ready' });
  host.handle('core_request', (args) => {
    switch (args['operation']) {
      case 'marketMove.state':
        return [200, marketState];
      case 'marketMove.report':
        return [200, reportAnswer];
      case 'marketMove.run':
        return [200, runAnswer];
      case 'marketMove.progress':
        return [200, { id: 9, status: 'cancelled', events: [], result: null }];
      default:
        return [200, {}];
    }
  });
  region = createLiveRegion();
});
afterEach(() => removeLiveRegion());

async function flush(turns = 8) {
  await act(async () => {
    for (let turn = 0; turn < turns; turn++) await settle();
    await new Promise((resolve) => setTimeout(resolve, 40));
  });
}

function mount(screenToo = false) {
  const view = renderApp(
    <>
      <MarketMoveTracker />
      {screenToo ? <MarketScreen active={appStore.getState().selection === 'market'} /> : null}
    </>,
  );
  return view;
}

async function answerAgain(view: ReturnType<typeof mount>, next: Record<string, unknown>) {
  marketState = next;
  await act(async () => {
    await view.queryClient.refetchQueries({ queryKey: MARKET_STATE_KEY });
  });
  await flush();
}

describe('the market-move tracker', () => {
  it('announces nothing on the first answer, then a new report, the unlock and a run', async () => {
    marketState = baseState({ clock: { phase: 'locked', session_date: '2026-03-02', unlocks_at: UNLOCK } });
    const view = mount();
    await flush();
    expect(region.textContent).toBe('');
    expect(appStore.getState().marketNew).toBe(false);

    await answerAgain(view, baseState());
    expect(region.textContent).toBe("Why the market moved: today's report is unlocked.");

    await answerAgain(view, baseState({ report: { session_date: '2026-03-02', run_id: 8, status: 'complete' } }));
    expect(region.textContent).toBe('Why the market moved: the report for Mon 2 Mar is ready.');
    expect(appStore.getState().marketNew).toBe(true);

    await answerAgain(view, baseState({ report: { session_date: '2026-03-02', run_id: 8 }, active_run: { id: 9, trigger: 'auto_close' } }));
    expect(region.textContent).toBe("Reading today's market, automatically.");
    expect(appStore.getState().marketRun).toEqual({ id: '9', trigger: 'auto_close' });

    await answerAgain(view, baseState({ report: { session_date: '2026-03-02', run_id: 8 } }));
    expect(appStore.getState().marketRun).toBeNull();
    expect(appStore.getState().marketOutcome).toEqual({ id: '9', status: 'cancelled', detail: null });
  });

  it('sets no badge for a new report while the Market tab shows', async () => {
    appStore.setState({ selection: 'market' });
    const view = mount();
    await flush();
    await answerAgain(view, baseState({ report: { session_date: '2026-03-02', run_id: 8 } }));
    expect(appStore.getState().marketNew).toBe(false);
  });

  it('runs a due report once for its trigger and time, however often the window gains focus', async () => {
    marketState = baseState({ due: { trigger: 'auto_close', at: NOW - 60 } });
    mount();
    await flush();
    for (let focus = 0; focus < 3; focus++) window.dispatchEvent(new Event('focus'));
    await flush();
    const runs = host.callsOf('core_request').filter((c) => c.args['operation'] === 'marketMove.run');
    expect(runs.map((c) => c.args['body'])).toEqual([{ trigger: 'auto_close' }]);
  });

  it('asks for the state and the report again a few seconds after the unlock', async () => {
    // Locked, with the unlock 4 s ago in the core's time: the look again is due in 1 s.
    marketState = baseState({ clock: { phase: 'locked', session_date: '2026-03-02', unlocks_at: NOW - 4 } });
    mount();
    await flush();
    const asked = () => ops().filter((op) => op === 'marketMove.state').length;
    expect(asked()).toBe(1);
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 1_300));
    });
    await flush();
    expect(asked()).toBe(2);
  });

  it('does not run a due report before its time', async () => {
    marketState = baseState({ due: { trigger: 'auto_close', at: NOW + 3600 } });
    mount();
    await flush();
    window.dispatchEvent(new Event('focus'));
    await flush();
    expect(ops()).not.toContain('marketMove.run');
  });
});

describe('the market screen', () => {
  beforeEach(() => appStore.setState({ selection: 'market' }));

  it('shows the locked band with its countdown and a disabled run button', async () => {
    marketState = baseState({ clock: { phase: 'locked', session_date: '2026-03-02', unlocks_at: NOW + 61 * 60 } });
    mount(true);
    await flush();
    expect(screen.getAllByRole('heading', { level: 1 }).map((h) => h.textContent)).toEqual(['Why the market moved']);
    expect(screen.getByText("Today's report unlocks after the close · 15:40 IST · in 1 h 1 min")).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Run again' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Available after the close')).toBeTruthy();
  });

  it('shows a refused run with the run cap text', async () => {
    runAnswer = { ok: false, error_code: 'run_cap' };
    mount(true);
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Run again' }));
    await flush();
    expect(screen.getByText('All 8 model runs for this session are used. A run with unchanged inputs is still free.')).toBeTruthy();
  });

  it('shows a report with receipts, an unknown receipt id and a rank button that focuses the card', async () => {
    reportAnswer = {
      ok: true,
      report: {
        session_date: '2026-02-27',
        status: 'complete',
        as_of: NOW - 3 * 86_400,
        day: { nifty: { close: 22874.35, change_pts: -93.15, change_pct: -0.41 } },
        reasons: [
          { rank: 1, id: 'a', title: 'IT rallied', market_impact: { direction: 'up' }, people_impact: { direction: 'up' }, receipts: ['r1', 'r2', 'zz'] },
          { rank: 2, id: 'b', title: 'Banks slipped', market_impact: { direction: 'down' }, people_impact: { direction: 'up' } },
        ],
        receipts: {
          r1: { kind: 'news', source: 'Mint', url: 'https://mint.example/x', published_ts: NOW - 90_000, text: '<b>Deal</b> win' },
          r2: { kind: 'filing', source: 'NSE', url: 'https://u:p@nse.example/y', fetched_ts: NOW - 90_000 },
        },
      },
    };
    mount(true);
    await flush(12);
    expect(screen.getByText('Receipts (3)')).toBeTruthy();
    expect(screen.getByText("zz: not in this report's receipt index")).toBeTruthy();
    expect(screen.getByText('<b>Deal</b> win')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: 'Open source' })).toHaveLength(1);
    fireEvent.click(screen.getAllByRole('button', { name: 'Open source' })[0] as HTMLElement);
    expect(host.callsOf('open_external').map((c) => c.args)).toEqual([{ url: 'https://mint.example/x' }]);
    expect(screen.getByLabelText('down 93.15 points, 0.41%')).toBeTruthy();
    const hash = window.location.hash;
    fireEvent.click(screen.getByRole('button', { name: 'Reason 2' }));
    expect(document.activeElement?.id).toBe('market-reason-2');
    expect(window.location.hash).toBe(hash);
  });
});
