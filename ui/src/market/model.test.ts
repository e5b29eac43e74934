import { describe, expect, it } from 'vitest';
import { normaliseAddress } from '../format/address';
import { MarketMoveReport, MarketMoveStateAnswer } from '../ops/schemas/market-move';
import {
  ageText,
  awaitedFamilies,
  appendEvents,
  captionText,
  countdownText,
  elapsedText,
  footerText,
  goodForGrid,
  istTime,
  longSessionDate,
  marketView,
  namedFigure,
  outcomeText,
  reasonEvidence,
  refusalText,
  runFigures,
  runLadder,
  shortSessionDate,
  thinText,
  triggerLabel,
} from './model';

// 2 March 2026, 15:40 IST.
const AT_1540 = Date.UTC(2026, 2, 2, 10, 10) / 1000;

const state = (patch: Record<string, unknown> = {}) =>
  MarketMoveStateAnswer.parse({
    ok: true,
    now_ts: AT_1540 - 3600,
    clock: { phase: 'open', session_date: '2026-03-02', context: '', unlocks_at: AT_1540, locks_at: null },
    report: { session_date: '2026-03-02', run_id: 7, status: 'complete', as_of: AT_1540 - 7200 },
    ...patch,
  });

const report = (patch: Record<string, unknown> = {}) => MarketMoveReport.parse({ session_date: '2026-03-02', status: 'complete', ...patch });

describe('times and labels', () => {
  it.each([
    [0, 'now'],
    [-5, 'now'],
    [30, 'under a minute'],
    [60, '1 min'],
    [14 * 60 - 20, '14 min'],
    [3600, '1 h'],
    [3601, '1 h 1 min'],
    [61 * 60, '1 h 1 min'],
    [86_400, '1 d'],
    [26 * 3600, '1 d 2 h'],
  ])('countdown %s s → %s', (seconds, text) => {
    expect(countdownText(seconds)).toBe(text);
  });

  it.each([
    [42, '42 s'],
    [185, '3 m 5 s'],
    [3720, '1 h 2 m'],
    [null, '—'],
  ])('elapsed %s → %s', (seconds, text) => {
    expect(elapsedText(seconds)).toBe(text);
  });

  it('writes India times and session dates as given', () => {
    expect(istTime(AT_1540)).toBe('15:40 IST');
    expect(shortSessionDate('2026-03-02')).toBe('Mon 2 Mar');
    expect(longSessionDate('2026-03-02')).toBe('Monday 2 Mar 2026');
    expect(ageText(30)).toBe('just now');
    expect(ageText(300)).toBe('5 min ago');
    expect(triggerLabel('auto_close')).toBe('automatic after the close');
    expect(triggerLabel('auto_weekly_sweep')).toBe('auto weekly sweep');
    expect(triggerLabel(undefined)).toBe('—');
  });
});

describe('refusals and outcomes', () => {
  it.each([
    ['run_cap', undefined, 'All 8 model runs for this session are used. A run with unchanged inputs is still free.'],
    ['run_cap', 5, 'All 5 model runs for this session are used. A run with unchanged inputs is still free.'],
    ['rate_limited', 8, "The model's call budget is used up for now. The report stays as it is."],
    ['spend_guard', 8, "The model's call budget is used up for now. The report stays as it is."],
    ['calendar_missing', 8, 'The core refused the run (calendar missing).'],
    [null, 8, 'The core refused the run.'],
  ])('%s', (code, cap, text) => {
    expect(refusalText(code, cap)).toBe(text);
  });

  it.each([
    ['failed', 'model_timeout', 'The last run failed (model timeout). The last good report stays below.'],
    ['failed', null, 'The last run failed. The last good report stays below.'],
    ['cancelled', null, 'Stopped. The previous report stays current.'],
    ['interrupted', null, 'The last run was interrupted when the engine restarted. The last good report stays below.'],
  ])('outcome %s %s', (status, detail, text) => {
    expect(outcomeText(status, detail)?.text).toBe(text);
  });
});

describe('the view', () => {
  const now = AT_1540 - 3600;
  it.each([
    ['a running report', state({ active_run: { id: 9, trigger: 'manual' } }), { status: 'failed', detail: null }, 'running', null],
    ['a failed outcome', state(), { status: 'failed', detail: null }, 'failed', 'Retry'],
    ['a failed outcome while locked', state({ clock: { phase: 'locked', session_date: '2026-03-02' } }), { status: 'interrupted', detail: null }, 'failed', 'Run again'],
    ['locked', state({ clock: { phase: 'locked', session_date: '2026-03-02', unlocks_at: AT_1540 } }), null, 'locked', 'Run again'],
    ['a stale report', state({ report: { session_date: '2026-02-27', run_id: 3, stale_reason: 'new_session' } }), null, 'stale', 'Run now'],
    ['due this evening', state({ due: { trigger: 'auto_close', at: AT_1540 }, clock: { phase: 'open', session_date: '2026-03-02', context: 'same_evening' }, report: null }), null, 'due', 'Run now'],
    ['overnight', state({ clock: { phase: 'open', session_date: '2026-03-02', context: 'overnight', next_session: { date: '2026-03-03', opens_ts: AT_1540 + 64_000 } } }), null, 'next', 'Run again'],
    ['nothing special', state(), null, 'none', 'Run again'],
  ])('%s', (_name, s, outcome, band, action) => {
    const view = marketView({ state: s, outcome, now, connected: true });
    expect(view.band.kind).toBe(band);
    expect(view.action?.label ?? null).toBe(action);
  });

  it('words a stale report by its dates', () => {
    const other = marketView({ state: state({ report: { session_date: '2026-02-27', stale_reason: 'new_session' } }), outcome: null, now, connected: true });
    expect(other.band).toEqual({ kind: 'stale', text: "This is Fri 27 Feb's report; Mon 2 Mar's has not run." });
    const same = marketView({ state: state({ report: { session_date: '2026-03-02', stale_reason: 'inputs_changed' } }), outcome: null, now, connected: true });
    expect(same.band).toEqual({ kind: 'stale', text: 'This report is out of date (inputs changed).' });
  });

  it('disables every run button while cooling down or disconnected', () => {
    const cooling = state({ limits: { cooldown_until: AT_1540 + 1320 } });
    const view = marketView({ state: cooling, outcome: null, now: AT_1540, connected: true });
    expect([view.cooling, view.action?.disabled]).toEqual([true, true]);
    expect(captionText({ state: cooling, report: null, now: AT_1540, cooling: true })).toBe('Cooling down until 16:02 IST');
    expect(marketView({ state: state(), outcome: null, now, connected: false }).action?.disabled).toBe(true);
    expect(marketView({ state: state(), outcome: null, now, connected: true }).action?.disabled).toBe(false);
  });

  it.each([
    ['only news', { news: 'pending' }, [{ family: 'news', line: 'Evening news' }], 'Run again once news is out'],
    ['flows and global cues', { flows: 'pending', global: 'ok' }, [{ family: 'flows', line: 'FII flows' }, { family: 'global', line: 'US close', expected_after_ts: AT_1540 }], 'Run again once flows and global cues are out'],
    ['three families', { a: 'pending', b: 'pending', deals: 'pending' }, [{ family: 'a', line: '' }, { family: 'b', line: '' }, { family: 'deals', line: '' }], 'Run again once a, b and deals are out'],
  ])('the waiting caption: %s', (_name, families, gaps, caption) => {
    const partial = report({ status: 'partial', coverage: { families, gaps } });
    expect(captionText({ state: state(), report: partial, now, cooling: false })).toBe(caption);
  });

  it('captions the last run, locked and running states', () => {
    const done = report({ as_of: AT_1540 - 7200, run: { trigger: 'manual' } });
    expect(captionText({ state: state(), report: done, now, cooling: false })).toBe('Last run 13:40 IST · manual · 1 h ago');
    expect(captionText({ state: state({ clock: { phase: 'locked' } }), report: done, now, cooling: false })).toBe('Available after the close');
    expect(captionText({ state: state({ active_run: { id: 9, trigger: 'auto_close', started_ts: AT_1540 } }), report: done, now, cooling: false })).toBe(
      'Started 15:40 IST · automatic after the close',
    );
  });
});

describe('run progress', () => {
  it('keeps the last 64 events and reads the step, harvest and receipts', () => {
    const many = Array.from({ length: 70 }, (_, i) => ({ sequence: i + 1, stage: 'harvest' }));
    expect(appendEvents([], many)).toHaveLength(64);
    expect(appendEvents([{ sequence: 5 }], [{ sequence: 4 }, { sequence: 6 }]).map((e) => e.sequence)).toEqual([5, 6]);
    const figures = runFigures({ stage: 'queued', receipts: 0, harvest: null }, [
      { sequence: 1, stage: 'harvest', source: 'Mint', done: 3, total: 12, receipts: 3 },
      { sequence: 2, stage: 'events', receipts: 9 },
      { sequence: 3, phase: 'complete' },
    ]);
    expect(figures).toEqual({ stage: 'events', harvest: { source: 'Mint', done: 3, total: 12 }, receipts: 9 });
    const ladder = runLadder([], figures.stage);
    expect(`Step ${ladder.step} of ${ladder.count} · ${ladder.name}`).toBe('Step 4 of 9 · Events');
    expect(ladder.stages.map((s) => s.status).slice(0, 5)).toEqual(['complete', 'complete', 'complete', 'running', 'pending']);
  });
});

describe('the report', () => {
  it.each([
    ['a bare change takes the name before it', 'SENSEX', '+0.39%', 'SENSEX +0.39%'],
    ['a display that names the figure stays', 'SENSEX', 'Sensex +0.39%', 'Sensex +0.39%'],
    ['the volatility index', 'VIX', '13.20 (−3.1%)', 'VIX 13.20 (−3.1%)'],
    ['India VIX named by the core', 'VIX', 'India VIX 13.20 (−3.1%)', 'India VIX 13.20 (−3.1%)'],
  ])('names a figure beside the close: %s', (_case, name, display, shown) => {
    expect(namedFigure(name, display)).toBe(shown);
  });

  const reasons = [
    { rank: 1, id: 'a', market_impact: { direction: 'up' }, people_impact: { direction: 'up' }, receipts: ['r1', 'zz'], data: ['nifty', 'gone'] },
    { rank: 2, id: 'b', market_impact: { direction: 'down' }, people_impact: { direction: 'up' } },
    { rank: 3, id: 'c', market_impact: { direction: 'mixed' }, people_impact: { direction: 'down' } },
  ];
  const full = report({
    reasons,
    receipts: {
      r1: { kind: 'news', source: 'Mint', url: 'http://mint.example/x', published_ts: AT_1540, text: 'Deal win' },
      r2: { kind: 'filing', source: 'NSE', url: 'https://u:p@nse.example/y', fetched_ts: AT_1540 },
    },
    data: { nifty: { value: 22874.35, display: '22,874.35', source: 'NSE', as_of: AT_1540 } },
    run: { trigger: 'auto_close', changes: [] },
    as_of: AT_1540,
    verification: { checked: 12, dropped: { weak: 2, off_topic: 1 } },
  });

  it.each([
    ['liquidity_flows', ['flows', 'deals', 'global', 'news'], ['flows', 'deals', 'news']],
    ['currency', ['global', 'filings'], ['global']],
    ['earnings', ['filings', 'prices'], ['filings', 'prices']],
    ['regulation', ['flows'], []],
  ])('a %s reason awaits what it waits for', (channel, pending, awaited) => {
    expect(awaitedFamilies(channel, pending)).toEqual(awaited);
  });

  it('places the reasons in the good-for grid', () => {
    const grid = goodForGrid(full.reasons);
    expect(grid.cells.find((c) => c.market === 'up' && c.people === 'up')?.ranks).toEqual([1]);
    expect(grid.cells.find((c) => c.market === 'down' && c.people === 'up')?.ranks).toEqual([2]);
    expect(grid.unplaced).toEqual([3]);
  });

  it('lists a reason receipts, an unknown id and only the data keys the report holds', () => {
    const first = full.reasons[0];
    if (!first) throw new Error('no reason');
    const evidence = reasonEvidence(first, full, normaliseAddress);
    expect(evidence.map((e) => e.kind)).toEqual(['receipt', 'missing', 'data']);
    expect(evidence[0]).toMatchObject({ source: 'Mint', url: 'https://mint.example/x', firstSeen: false });
  });

  it('writes the footer and the thin line', () => {
    expect(footerText(full)).toBe('Built automatically 15:40 IST (automatic after the close) · 2 sources · 12 claims checked, 3 dropped · Research, not advice.');
    expect(thinText(0)).toBe('No reason met the evidence bar today.');
    expect(thinText(1)).toBe('Only 1 reason met the evidence bar today.');
    expect(thinText(2)).toBe('Only 2 reasons met the evidence bar today.');
  });
});
