// The Market tab and the market-move tracker in Chromium against the
// stand-in core, on a Monday afternoon in India: the locked report and its
// unlock, the due run, a running report, refusals, the report itself and
// the tab's badge, by pointer and by keys.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, argsOf, coreCallsOf, hostBarrier, keepScreenshot, runForWhenAnswered, signedInBootstrap, standinSkip, waitUntil } from './support/app.mjs';
import { axeViolations } from './support/axe.mjs';

// Monday 2 March 2026, 14:39 IST.
const MONDAY_1439 = new Date('2026-03-02T09:09:00Z');
const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const opCalls = (operation) => coreCallsOf(app().host, operation);

async function openShell(answers = {}) {
  await app().useCore({ default: { answers } });
  const window = await app().open({ storage: SET_UP, clock: MONDAY_1439 });
  await window.page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await waitUntil(() => opCalls('marketMove.state').length > 0, 'the first market state');
  return window;
}

async function showMarket(page) {
  await page.keyboard.press('Control+4');
  await page.getByRole('main', { name: 'Why the market moved' }).waitFor();
}

const market = (page) => page.getByRole('main', { name: 'Why the market moved' });
const liveText = (page) => page.locator('.live-region').textContent();
const marketTab = (page) => page.getByRole('tab', { name: /Market/ });

describe('the market tab', { skip: standinSkip }, () => {
  it('counts down to the unlock with a disabled run, marks the tab, and announces the unlock', async () => {
    let unlocked = false;
    app().host.handleOperation('marketMove.state', async (_request, fromCore) => {
      const [status, data] = await fromCore();
      return [status, unlocked ? { ...data, clock: { ...data.clock, phase: 'open' } } : data];
    });
    const { page } = await openShell({ 'marketMove.state': 'locked' });
    await showMarket(page);
    await market(page).getByText("Today's report unlocks after the close · 15:40 IST · in 1 h 1 min", { exact: true }).waitFor();
    assert.equal(await market(page).getByRole('button', { name: 'Run again' }).isDisabled(), true);
    await market(page).getByText('Available after the close', { exact: true }).waitFor();
    await marketTab(page).locator('svg[data-icon="lock"]').waitFor();
    assert.deepEqual(await axeViolations(page, '.market-screen'), [], 'locked');

    unlocked = true;
    await runForWhenAnswered(page, 60_000);
    await page.waitForFunction(() => document.querySelector('.live-region')?.textContent === "Why the market moved: today's report is unlocked.");
    assert.equal(await marketTab(page).locator('svg[data-icon="lock"]').count(), 0);
  });

  it('starts a due report exactly once, however often the window gains focus', async () => {
    const { page } = await openShell({ 'marketMove.state': 'due' });
    await waitUntil(() => opCalls('marketMove.run').length >= 1, 'the due run');
    for (let focus = 0; focus < 3; focus++) {
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await page.clock.runFor(1_000);
    }
    await hostBarrier(page);
    assert.deepEqual(opCalls('marketMove.run').map((args) => args.body), [{ trigger: 'close' }]);
  });

  it('follows a running report step by step, and stops it', async () => {
    let stopped = false;
    app().host.handleOperation('marketMove.state', async (_request, fromCore) => {
      const [status, data] = await fromCore();
      return [status, stopped ? { ...data, active_run: null } : data];
    });
    app().host.handleOperation('marketMove.progress', async (_request, fromCore) =>
      stopped ? [200, { id: 12, status: 'cancelled', events: [], result: null }] : fromCore(),
    );
    app().host.handleOperation('marketMove.cancel', async (_request, fromCore) => {
      stopped = true;
      return fromCore();
    });
    const { page } = await openShell({ 'marketMove.state': 'running-ladder', 'marketMove.progress': 'run' });
    await showMarket(page);
    await market(page).getByText('Step 4 of 9 · Events', { exact: true }).waitFor();
    await market(page).getByText("Reading today's market · manual", { exact: true }).waitFor();
    await runForWhenAnswered(page, 2_000);
    await waitUntil(() => opCalls('marketMove.progress').length >= 2, 'a second progress poll');
    assert.deepEqual(opCalls('marketMove.progress').slice(0, 2).map((args) => args.query), [{ id: '12', after: '0' }, { id: '12', after: '3' }]);
    assert.deepEqual(await axeViolations(page, '.market-screen'), [], 'running');
    await keepScreenshot(page, 'market-running');

    await market(page).getByRole('button', { name: 'Stop' }).click();
    await waitUntil(() => opCalls('marketMove.cancel').length === 1, 'the cancel');
    assert.deepEqual(opCalls('marketMove.cancel')[0].body, { id: 12 });
    await market(page).getByText('Stopped. The previous report stays current.', { exact: true }).waitFor();
  });

  it('disables every run button while cooling down', async () => {
    const { page } = await openShell({ 'marketMove.state': 'cooldown' });
    await showMarket(page);
    await market(page).getByText('Cooling down until 16:02 IST', { exact: true }).waitFor();
    assert.equal(await market(page).getByRole('button', { name: 'Run again' }).isDisabled(), true);
    assert.equal(await market(page).locator('button:has-text("Run"):not([disabled])').count(), 0);
  });

  it('shows the text of a refused run', async () => {
    const { page } = await openShell({ 'marketMove.run': 'refused' });
    await showMarket(page);
    await market(page).getByRole('button', { name: 'Run again' }).click();
    await market(page).getByText("The model's call budget is used up for now. The report stays as it is.", { exact: true }).waitFor();
    assert.deepEqual(opCalls('marketMove.run').map((args) => args.body), [{ trigger: 'manual' }]);
  });

  it('reads a partial report: waits for news, focuses a reason from the grid and opens a receipt', async () => {
    const { page } = await openShell({ 'marketMove.report': 'partial-news' });
    await showMarket(page);
    await market(page).getByText('Run again once news is out', { exact: true }).waitFor();
    await market(page).getByText('Awaits news', { exact: true }).first().waitFor();
    const hash = await page.evaluate(() => window.location.hash);
    await market(page).getByRole('button', { name: 'Reason 2', exact: true }).first().click();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-labelledby')), 'market-reason-2-title');
    assert.match(await page.evaluate(() => document.getElementById('market-reason-2-title')?.getAttribute('aria-label')), /^Reason 2: /);
    assert.equal(await page.evaluate(() => window.location.hash), hash);
    const card = market(page).locator('#market-reason-2');
    await card.getByText('Receipts (3)').click();
    await card.getByText("zz: not in this report's receipt index", { exact: true }).waitFor();
    await card.getByRole('button', { name: 'Open source' }).first().click();
    await waitUntil(() => app().host.callsOf('open_external').length === 1, 'open_external');
    assert.deepEqual(argsOf(app().host, 'open_external'), [{ url: 'https://news.example.com/rbi-hold' }]);
    assert.deepEqual(await axeViolations(page, '.market-screen'), [], 'report');
    await keepScreenshot(page, 'market-report');
  });

  it('shows the thin line', async () => {
    const thin = await openShell({ 'marketMove.report': 'thin' });
    await showMarket(thin.page);
    await market(thin.page).getByText('Only 1 reason met the evidence bar today.', { exact: true }).waitFor();
  });

  it('shows the data-only line', async () => {
    const { page } = await openShell({ 'marketMove.report': 'data-only' });
    await showMarket(page);
    await market(page)
      .getByText('Data only: no model wrote reasons for this report. It shows the move, the contributors, breadth and the ranked evidence.', { exact: true })
      .waitFor();
  });

  it('marks a new report on the tab while Chat shows, and clears it when the tab shows', async () => {
    let newer = false;
    let calls = 0;
    const answered = new Set();
    app().host.handleOperation('marketMove.state', async (_request, fromCore) => {
      const call = calls++;
      const [status, data] = await fromCore();
      answered.add(call);
      return [status, newer ? { ...data, report: { ...data.report, run_id: 8, session_date: '2026-03-02' } } : data];
    });
    const { page } = await openShell();
    // The page holds its first state before the report comes: one still on its way would carry the report, and a
    // poll due while it is on its way joins it instead of asking again.
    await waitUntil(() => answered.has(0), 'the first state answered');
    await hostBarrier(page);
    newer = true;
    await page.clock.runFor(60_000);
    await marketTab(page).getByText('NEW', { exact: true }).waitFor();
    await page.waitForFunction(() => document.querySelector('.live-region')?.textContent === 'Why the market moved: the report for Mon 2 Mar is ready.');
    await showMarket(page);
    assert.equal(await marketTab(page).getByText('NEW', { exact: true }).count(), 0);
    assert.equal(await liveText(page), 'Why the market moved: the report for Mon 2 Mar is ready.');
  });

  it('is used by keys alone', async () => {
    const { page } = await openShell({ 'marketMove.report': 'partial-news' });
    await showMarket(page);
    const rank = market(page).getByRole('button', { name: 'Reason 2', exact: true }).first();
    await rank.waitFor();
    const run = market(page).getByRole('button', { name: 'Run again' });
    await run.focus();
    await page.keyboard.press('Enter');
    await waitUntil(() => opCalls('marketMove.run').length === 1, 'a run by Enter');
    assert.deepEqual(opCalls('marketMove.run')[0].body, { trigger: 'manual' });
    await rank.focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'market-reason-2');
    await page.keyboard.press('Tab');
    let onReceipts = false;
    for (let press = 0; press < 20 && !onReceipts; press++) {
      onReceipts = await page.evaluate(() => document.activeElement?.tagName === 'SUMMARY');
      if (!onReceipts) await page.keyboard.press('Tab');
    }
    assert.ok(onReceipts, 'the receipts summary took focus');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement?.closest('details')?.open), true);
  });
});
