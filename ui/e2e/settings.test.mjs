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

describe('the account pane', { skip: standinSkip }, () => {
  it('shows this computer, renames, copies through the host, and reads the broker inventory', async () => {
    app().host.handle('broker_credential_status', () => ({ connections: 2, cleanup_records: 1 }));
    const { page } = await openSettings();
    const main = page.getByRole('main');
    await main.getByText('SIGNED IN · GOOGLE', { exact: true }).waitFor();
    await main.getByRole('group', { name: 'Connected since: 31 Dec 2025' }).waitFor();
    await main.getByRole('group', { name: 'This computer: studio' }).waitFor();
    await main.getByRole('row', { name: "Broker keys system keyring · this computer's vault 2 CONNECTIONS · 1 CLEANUP" }).waitFor();

    await main.getByRole('button', { name: 'Edit display name' }).click();
    await page.getByRole('textbox', { name: 'Display name' }).fill('  Ana  ');
    await page.keyboard.press('Enter');
    await main.getByText('Ana', { exact: true }).waitFor();
    await nav(page).getByRole('button', { name: /^Account: Ana, first\.last_name@example\.com/ }).waitFor();
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('corvane.ui')).state);
    assert.equal(stored.displayNameOverride, 'Ana');

    // Without the clipboard permission the page's copy is refused and the host copies.
    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
    });
    await main.getByRole('button', { name: 'Copy' }).click();
    await main.getByRole('button', { name: 'Copied' }).waitFor();
    await waitUntil(() => app().host.callsOf('clipboard_write').length === 1, 'the host copy');
    assert.deepEqual(argsOf(app().host, 'clipboard_write')[0], { text: 'first.last_name@example.com' });
    await main.getByRole('button', { name: 'Copy' }).waitFor();

    app().host.handle('reveal_path', () => {
      throw 'The data folder does not exist yet.';
    });
    await main.getByRole('button', { name: 'Reveal in file manager' }).click();
    await page.getByRole('alert', { name: 'Error: The data folder does not exist yet.' }).waitFor();
    await keepScreenshot(page, 'settings-account');
  });

  it('reads an unknown broker inventory when the host refuses', async () => {
    app().host.handle('broker_credential_status', () => {
      throw 'Credential inventory is unavailable.';
    });
    const { page } = await openSettings();
    await page.getByRole('main').getByRole('row', { name: 'Broker keys system keyring · inventory unavailable UNKNOWN' }).waitFor();
  });

  it('keeps a failed deletion in its dialog, and lands on sign-in after the server record is gone', async () => {
    app().host.handle('account_delete', () => {
      throw "Account deletion didn't complete. You are still signed in.";
    });
    const { page } = await openSettings();
    await page.getByRole('main').getByRole('button', { name: 'Delete Account…' }).click();
    const dialog = page.getByRole('dialog', { name: 'Delete account' });
    await page.keyboard.type(' First.Last_Name@example.com ');
    await page.keyboard.press('Enter');
    await dialog.getByRole('alert').filter({ hasText: "Account deletion didn't complete. You are still signed in." }).waitFor();

    app().host.handle('account_delete', () => {
      throw 'The server account was deleted. Remove the saved sign-in from this computer by signing in again.';
    });
    await dialog.getByRole('button', { name: 'Delete account' }).click();
    await page.getByRole('heading', { name: 'Sign in to continue' }).waitFor();
    await page.getByText('The server account was deleted. Remove the saved sign-in from this computer by signing in again.').waitFor();
  });

  it('signs out after a successful deletion', async () => {
    const { page } = await openSettings();
    await page.getByRole('main').getByRole('button', { name: 'Delete Account…' }).click();
    await page.keyboard.type('first.last_name@example.com');
    await page.getByRole('dialog', { name: 'Delete account' }).getByRole('button', { name: 'Delete account' }).click();
    await page.getByRole('heading', { name: 'Sign in to continue' }).waitFor();
    assert.equal(app().host.callsOf('account_delete').length, 1);
  });
});
