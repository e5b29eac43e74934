// The settings surface in Chromium against the stand-in core: the frame, its
// search and Escape, and the panes.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { appPerTest, argsOf, keepScreenshot, signedInBootstrap, standinSkip, waitUntil } from './support/app.mjs';

const ACCOUNT = { email: 'first.last_name@example.com', provider: 'google', connected_since: '1767225600' };

function settingsBootstrap() {
  const answer = signedInBootstrap(ACCOUNT);
  return {
    ...answer,
    app: { version: '1.2.3', build: 7 },
    platform: { ...answer.platform, vault: 'system keyring', hostname: 'studio', data_root: '/home/u/.local/share/Corvane' },
  };
}

const SET_UP = { state: { setupCompletedVersion: '1.2.3', selection: 'chat' }, version: 0 };

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => settingsBootstrap());
  harness.host.handle('auth_state', () => ({ session: 'verified', signout_pending: false, notice: null }));
});

async function openSettings(scenario, storage = SET_UP) {
  await app().useCore(scenario);
  const window = await app().open({ storage });
  const { page } = window;
  await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  await page.keyboard.press('Control+6');
  await page.getByRole('navigation', { name: 'Settings' }).waitFor();
  return window;
}

const nav = (page) => page.getByRole('navigation', { name: 'Settings' });
const events = () => argsOf(app().host, 'diagnostics_event').map((args) => args.event);

describe('the settings frame', { skip: standinSkip }, () => {
  it('opens on Account with the identity, the facts of this computer and the version', async () => {
    const { page } = await openSettings();
    await nav(page)
      .getByRole('button', { name: 'Account: First Last Name, first.last_name@example.com, Signed in with Google' })
      .waitFor();
    assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), 'Account');
    assert.equal(await page.getByRole('main').count(), 1);
    await nav(page).getByRole('group', { name: 'Corvane version 1.2.3' }).waitFor();
    const focused = await page.evaluate(() => document.activeElement?.getAttribute('aria-label'));
    assert.equal(focused, 'Search settings');

    await nav(page).getByRole('button', { name: /^Models/ }).click();
    assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), 'Models');
    await waitUntil(() => events().includes('settings.models'), 'the settings.models event');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('corvane.ui')).state);
    assert.equal(stored.settingsPane, 'models');
    await keepScreenshot(page, 'settings-frame');
  });

  it('searches folding accents, clears on Escape, and goes back on a second Escape', async () => {
    const { page } = await openSettings();
    const search = page.getByRole('searchbox', { name: 'Search settings' });
    await search.fill('credential');
    const listed = async () => (await nav(page).locator('[data-pill-key]').evaluateAll((rows) => rows.map((row) => row.dataset.pillKey)));
    assert.deepEqual(await listed(), ['account', 'connections']);
    await search.fill('mícrophone');
    assert.deepEqual(await listed(), ['preferences']);
    await search.press('Enter');
    assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), 'Preferences');
    await search.fill('zzz');
    await nav(page).getByText('No settings match “zzz”.', { exact: true }).waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await search.inputValue(), '');
    assert.equal(await nav(page).locator('[data-pill-key]').count(), 6);
    await page.keyboard.press('Escape');
    await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  });
});
