// The workspace shell in Chromium: keys, zoom, the engine status, core
// events, sign-out, the update notice and telemetry.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, argsOf, keepScreenshot, signedInBootstrap, standinSkip, waitForCall, waitUntil } from './support/app.mjs';
import { updateState } from './support/update-state.mjs';

// The usage events the host accepts: the shared contract.
const TELEMETRY_EVENTS = new Set(JSON.parse(fs.readFileSync(
  path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'contracts', 'diagnostic-events.json'), 'utf8')));

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

async function openShell(scenario) {
  await app().useCore(scenario);
  const window = await app().open({ storage: SET_UP });
  await window.page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await window.page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  return window;
}

const selectedTab = (page) => page.getByRole('tablist', { name: 'Screen' }).getByRole('tab', { selected: true });
const zoomOf = (page) => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--zoom').trim());

describe('the workspace shell', { skip: standinSkip }, () => {
  it('follows the tab keys, news and Escape, keeps the zoom over a reload, and shows the engine', async () => {
    const { page } = await openShell({ default: { answers: { 'state.get': 'uptime2m' } } });
    for (const [key, tab] of [['1', 'Research'], ['2', 'Chat'], ['3', 'Portfolio'], ['4', 'Market']]) {
      await page.keyboard.press(`Control+${key}`);
      assert.equal(await selectedTab(page).textContent(), tab);
    }
    await page.keyboard.press('Control+5');
    await page.getByRole('toolbar', { name: 'Surface' }).waitFor();
    await page.getByRole('button', { name: 'Back to the workspace' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
    assert.equal(await selectedTab(page).textContent(), 'Market');

    for (let press = 0; press < 3; press++) await page.keyboard.press('Control+=');
    assert.equal(await zoomOf(page), '1.3');
    await page.reload();
    await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
    assert.equal(await zoomOf(page), '1.3');

    const chip = page.getByRole('button', { name: 'Corva status' });
    await chip.filter({ hasText: 'Ready' }).waitFor();
    await chip.click();
    const popover = page.getByRole('dialog', { name: 'Corva status' });
    await popover.getByText('Running · up 2m', { exact: true }).waitFor();
    await popover.getByText('Core version', { exact: true }).waitFor();
    await popover.getByText('0.2.18', { exact: true }).waitFor();
    await keepScreenshot(page, 'shell-status');
  });

  it('shows a stopped engine, a crashed core and a failed restart', async () => {
    const { page } = await openShell();
    app().host.emit('core://restart-exhausted', { detail: 'The core stopped 5 times in a row.' });
    const chip = page.getByRole('button', { name: 'Corva status' });
    await chip.filter({ hasText: 'Engine stopped' }).waitFor();
    await chip.click();
    await page.getByRole('dialog', { name: 'Corva status' }).getByText('Stopped — restart needed', { exact: true }).waitFor();
    await page.keyboard.press('Escape');

    app().host.emit('core://crashed', {});
    const banner = page.getByRole('alert').filter({ hasText: 'The research core stopped. Restart it to reconnect.' });
    await banner.waitFor();

    app().host.handle('core_restart', () => {
      throw 'Sign in before using the research core.';
    });
    const restart = page.getByRole('button', { name: 'Restart core' });
    await restart.click();
    await page.getByRole('alert').filter({ hasText: 'Sign in before using the research core.' }).waitFor();
    assert.equal(await restart.isEnabled(), true);
    await chip.filter({ hasText: 'Engine offline' }).waitFor();
  });

  it('signs out from the account menu and stays out when the core reports hydrated', async () => {
    const { page } = await openShell();
    await page.keyboard.press('Control+3');
    for (let press = 0; press < 2; press++) await page.keyboard.press('Control+=');
    await page.keyboard.press('Control+2');
    await page.getByTitle('Account, settings and sign-out').click();
    const menu = page.getByRole('dialog', { name: 'Account menu' });
    await menu.getByRole('menuitem', { name: 'Sign Out' }).click();
    await page.getByRole('heading', { name: 'Sign in to continue' }).waitFor();
    await waitForCall(app().host, 'sign_out');

    app().host.emit('core://hydrated', {});
    await page.getByRole('heading', { name: 'Sign in to continue' }).waitFor();
    assert.equal(await page.getByRole('toolbar', { name: 'Workspace' }).count(), 0);
    assert.equal(app().host.callsOf('sign_out').length, 1);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('corvane.ui')).state);
    assert.equal(stored.zoom, 1.2);
    assert.equal(stored.selection, 'chat');
  });

  it('keeps a silent check quiet, shows a user check, offers cancel while downloading, and sends only known events', async () => {
    app().host.handle('update_check', (args) => updateState({
      revision: 1,
      phase: 'upToDate',
      userInitiated: args.userInitiated === true,
      currentBuild: 0,
    }));
    const { page } = await openShell();
    await waitForCall(app().host, 'update_check');
    assert.deepEqual(argsOf(app().host, 'update_check')[0], { userInitiated: false });
    assert.equal(await page.getByRole('region', { name: 'App update' }).count(), 0);

    await page.keyboard.press('Control+u');
    const notice = page.getByRole('region', { name: 'App update' });
    await notice.getByText('You’re up to date', { exact: true }).waitFor();

    app().host.emit('update://state', updateState({
      revision: 2,
      phase: 'downloading',
      userInitiated: true,
      offerId: 'offer-1',
      version: '0.3.0',
      build: 3,
      currentBuild: 0,
      downloaded: 37,
      total: 100,
    }));
    await notice.getByRole('button', { name: 'Cancel update' }).waitFor();
    assert.equal(await notice.getByRole('button', { name: 'Dismiss update notice' }).count(), 0);
    assert.equal(await notice.getByRole('progressbar').getAttribute('aria-valuetext'), '37 percent');
    await keepScreenshot(page, 'update-downloading');

    await page.keyboard.press('Control+3');
    const events = () => argsOf(app().host, 'diagnostics_event').map((args) => args.event);
    await waitUntil(() => events().includes('nav.portfolio'), 'the nav.portfolio event');
    assert.ok(events().includes('phase.shell'));
    assert.deepEqual(events().filter((event) => !TELEMETRY_EVENTS.has(event)), []);
  });
});
