// The tray mirror: the popover's page living on the host's snapshot, and
// the main window's feeder handing the host that snapshot.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, argsOf, hostBarrier, pauseInstalledClock, runForWhenAnswered, signedInBootstrap, standinSkip, waitUntil } from './support/app.mjs';
import { axeViolations } from './support/axe.mjs';
import { notAllowed } from './support/fake-host.mjs';

const app = appPerTest();

const SNAPSHOT = {
  conn: 'connected',
  signed_in: true,
  loaded: true,
  day_moves: [{ currency: 'INR', pct: 1.234, valued: 400000 }],
  research: { subject: 'TCS', step: 3 },
  markets: [{ label: 'Nifty 50', pct: 0.4, price: 22000, prev_close: 21900, sparkline: [21900, 21950, 22000] }],
};

async function openTray() {
  const window = await app().open({ label: 'tray', hash: '#tray' });
  await window.page.getByRole('main', { name: 'Corvane' }).waitFor();
  return window;
}

describe('the tray page', () => {
  it('shows the snapshot it reads once, follows the mirror event and sends its three commands', async () => {
    app().host.handle('tray_mirror_get', () => SNAPSHOT);
    const { page, guard } = await openTray();
    await page.getByText('DAY MOVE', { exact: true }).waitFor();
    await page.getByRole('listitem', { name: 'Day move +1.23 percent over ₹4,00,000.00 valued' }).getByText('+1.23%').waitFor();
    await page.getByText('Researching TCS — step 3 of 10', { exact: true }).waitFor();
    await page.getByRole('listitem', { name: 'Nifty 50, 22000.00, +0.4%' }).waitFor();
    assert.deepEqual(await axeViolations(page), [], 'connected');

    app().host.emit('tray://mirror', { ...SNAPSHOT, conn: 'exhausted', loaded: false });
    await page.getByText('core needs a restart', { exact: true }).waitFor();
    assert.deepEqual(await axeViolations(page), [], 'exhausted');
    await page.getByRole('button', { name: 'Restart Core' }).click();
    await page.getByRole('button', { name: 'Quit Corvane' }).click();
    await page.getByRole('button', { name: 'Open window' }).click();
    await waitUntil(() => app().host.callsOf('show_main').length === 1, 'show_main');
    assert.equal(app().host.callsOf('core_restart').length, 1);
    assert.equal(app().host.callsOf('quit_app').length, 1);

    app().host.emit('tray://mirror', { ...SNAPSHOT, conn: 'disconnected', loaded: false });
    await page.getByText('core offline', { exact: true }).waitFor();
    assert.deepEqual(await axeViolations(page), [], 'offline');

    // The page may not feed the mirror itself.
    guard.expectedRefusals.push('tray_mirror_set');
    const refused = await page.evaluate(() =>
      window.__corvaneHost.invoke('tray_mirror_set', '{"snapshot":{}}').then(
        () => 'answered',
        (error) => JSON.parse(error),
      ),
    );
    assert.equal(refused, notAllowed('tray_mirror_set'));
    for (const command of ['bootstrap', 'core_request', 'tray_popover_fit']) assert.deepEqual(app().host.callsOf(command), [], command);
    assert.equal(app().host.callsOf('tray_mirror_get').length, 1);
  });
});

// A weekday afternoon in India, while the market is open.
const MARKET_HOURS = new Date('2026-03-02T09:09:00Z');
const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };

const loadedSets = () => argsOf(app().host, 'tray_mirror_set').filter((args) => args.snapshot.loaded);

describe('the mirror feeder', { skip: standinSkip }, () => {
  it('sends a signed-in snapshot once it holds still, and a busy one at least every ten seconds', async () => {
    app().host.handle('bootstrap', () => signedInBootstrap());
    await app().useCore();
    let polls = 0;
    const overviewAt = [];
    app().host.handleOperation('portfolio.overview', async (_request, fromCore) => {
      const [status, data] = await fromCore();
      overviewAt.push(Date.now());
      const index = { label: 'Nifty 50', day_change_pct: 0.4, price: 22000, prev_close: 21900, sparkline: [21900, null, 22000] };
      // On the Portfolio tab the prices move with every poll.
      const moving = app().pricesMove ? { ...index, price: 22000 + ++polls } : index;
      return [status, { ...data, indices: [moving] }];
    });
    const { page } = await app().open({ storage: SET_UP, clock: MARKET_HOURS });
    await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();

    await waitUntil(() => loadedSets().length >= 1, 'a loaded snapshot', 15_000);
    const first = loadedSets()[0].snapshot;
    assert.equal(first.signed_in, true);
    assert.equal(first.research, null);
    assert.deepEqual(first.markets[0].sparkline, [21900, 22000]);
    const sentAt = Date.now();
    const lastBefore = overviewAt.filter((at) => at <= sentAt).pop() ?? 0;
    assert.ok(sentAt - lastBefore >= 1_900, 'sent 2,000 ms after the last change');
    // Past the 2 s quiet period at once: a second send would be due within it.
    await page.clock.runFor(2_500);
    await hostBarrier(page);
    assert.equal(loadedSets().length, 1, 'an unchanged overview is sent once');

    // From here time moves only with the test, a second at a time: each
    // second brings the Portfolio tab's poll with moved prices, so the quiet
    // period never passes and only the ten-second bound can send. On a running
    // clock a loaded machine's slow answer let the quiet period pass.
    app().pricesMove = true;
    await pauseInstalledClock(page);
    await page.keyboard.press('Control+3');
    const before = loadedSets().length;
    let seconds = 0;
    while (loadedSets().length === before) {
      assert.ok(seconds < 12, 'no busy snapshot within 12 s of moving prices');
      await runForWhenAnswered(page, 1_000);
      await hostBarrier(page);
      seconds += 1;
    }
    // The first move comes with the tab's first read, or a second later with its first poll.
    assert.ok(seconds === 10 || seconds === 11, `the busy snapshot came after ${seconds} s of moving prices`);
    await page.clock.resume();
  });
});
