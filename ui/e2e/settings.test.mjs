// The settings surface in Chromium against the stand-in core: the frame, its
// search and Escape, and the panes.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, argsOf, keepScreenshot, pageContents, signedInBootstrap, standinSkip, waitUntil } from './support/app.mjs';
import { axeViolations } from './support/axe.mjs';
import { updateState } from './support/update-state.mjs';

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

/** No serious or critical axe finding once fade-ins have finished (colours are measured as shown). */
async function expectAccessible(page, what) {
  await page.evaluate(() => Promise.all(document.getAnimations().map((animation) => animation.finished.catch(() => undefined))));
  assert.deepEqual(await axeViolations(page), [], `axe on ${what}`);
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

  it('signs out after a successful deletion, cancelling the core request still in flight', async () => {
    const plugins = app().host.holdOperation('plugins.list');
    const { page } = await openSettings();
    await waitUntil(() => plugins.waiting >= 1, 'the held plugin list');
    const held = app().host.callsOf('core_request').find((call) => call.args.operation === 'plugins.list').args.requestId;
    await page.getByRole('main').getByRole('button', { name: 'Delete Account…' }).click();
    await page.keyboard.type('first.last_name@example.com');
    await page.getByRole('dialog', { name: 'Delete account' }).getByRole('button', { name: 'Delete account' }).click();
    await page.getByRole('heading', { name: 'Sign in to continue' }).waitFor();
    assert.equal(app().host.callsOf('account_delete').length, 1);
    await waitUntil(() => argsOf(app().host, 'cancel_core_request').some((args) => args.requestId === held), 'the cancel');
    assert.equal(argsOf(app().host, 'cancel_core_request').filter((args) => args.requestId === held).length, 1);
  });
});

async function showPane(page, title) {
  await nav(page).locator(`[data-pill-key="${title.toLowerCase()}"]`).click();
  await page.getByRole('heading', { level: 1, name: title }).waitFor();
  return page.getByRole('main');
}

/** Replaces the page's audio-input list; `fire` tells the page the devices changed. */
async function fakeAudioInputs(page, devices, { fire = false } = {}) {
  await page.evaluate(
    ([list, changed]) => {
      window.__fakeInputs = list;
      if (!window.__fakeInputsInstalled) {
        window.__fakeInputsInstalled = true;
        navigator.mediaDevices.enumerateDevices = async () =>
          window.__fakeInputs.map((device) => ({ kind: 'audioinput', groupId: 'g', toJSON: () => device, ...device }));
      }
      if (changed) navigator.mediaDevices.dispatchEvent(new Event('devicechange'));
    },
    [devices, fire],
  );
}

describe('the preferences pane', { skip: standinSkip }, () => {
  it('zooms within its bounds and resets', async () => {
    const { page } = await openSettings();
    const main = await showPane(page, 'Preferences');
    const zoomIn = main.getByRole('button', { name: 'Zoom in' });
    const reset = main.getByRole('button', { name: 'Reset' });
    assert.equal(await reset.isDisabled(), true);
    for (let press = 0; press < 12; press++) if (await zoomIn.isEnabled()) await zoomIn.click();
    await main.getByLabel('Zoom 200%').waitFor();
    assert.equal(await zoomIn.isDisabled(), true);
    await reset.click();
    await main.getByLabel('Zoom 100%').waitFor();
    assert.equal(await reset.isDisabled(), true);
    await main.getByRole('button', { name: 'Zoom out' }).click();
    await main.getByLabel('Zoom 90%').waitFor();
  });

  it('stays quiet before the grant, then shows a stored input as disconnected until it comes back', async () => {
    const storage = { state: { ...SET_UP.state, micDeviceId: 'gone' }, version: 0 };
    const { page } = await openSettings(undefined, storage);
    // Before the grant Chromium lists one input with no id and no label.
    await fakeAudioInputs(page, [{ deviceId: '', label: '' }]);
    const main = await showPane(page, 'Preferences');
    const select = main.getByRole('combobox', { name: 'Microphone' });
    const labels = () => select.locator('option').allTextContents();
    const warning = main.getByText('The selected microphone is disconnected.', { exact: false });
    await select.locator('option').first().waitFor({ state: 'attached' });
    assert.deepEqual(await labels(), ['System Default']);
    assert.equal(await warning.count(), 0);

    const inputs = [
      { deviceId: 'default', label: 'Default - Fake Default Audio Input' },
      { deviceId: 'fake-1', label: 'Fake Audio Input 1' },
      { deviceId: 'fake-2', label: 'Fake Audio Input 2' },
    ];
    await fakeAudioInputs(page, inputs, { fire: true });
    await warning.waitFor();
    assert.deepEqual(await labels(), [
      'System Default (Fake Default Audio Input)',
      'Fake Audio Input 1',
      'Fake Audio Input 2',
      'Disconnected — using system default',
    ]);

    await fakeAudioInputs(page, [...inputs, { deviceId: 'gone', label: 'USB Mic' }], { fire: true });
    await warning.waitFor({ state: 'detached' });
    assert.equal(await select.inputValue(), 'gone');
    assert.equal((await labels()).includes('Disconnected — using system default'), false);

    await select.selectOption('fake-2');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('corvane.ui')).state);
    assert.equal(stored.micDeviceId, 'fake-2');
  });

  it('retakes the quiz asking to confirm a lower risk comfort, and deletes the profile', async () => {
    const { page } = await openSettings({ default: { answers: { 'profile.get': ['aggressive', 'empty'] } } });
    const main = await showPane(page, 'Preferences');
    await main.getByRole('group', { name: 'Risk comfort: Aggressive' }).waitFor();
    await main.getByRole('button', { name: 'Retake Quiz' }).click();
    const quiz = page.getByRole('dialog', { name: 'Research profile quiz' });
    await quiz.getByRole('radio', { name: /^Moderate/ }).check();
    await quiz.getByText('Type “lower my risk comfort” to confirm.', { exact: false }).waitFor();
    await quiz.getByRole('button', { name: 'Skip' }).click();
    await quiz.waitFor({ state: 'detached' });

    await main.getByRole('button', { name: 'Edit Profile' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit research profile' });
    await edit.getByRole('button', { name: 'Delete Profile' }).click();
    await edit.waitFor({ state: 'detached' });
    await main.getByText('No research profile set.', { exact: true }).waitFor();
    await main.getByRole('button', { name: 'Set Up Profile' }).waitFor();
    await keepScreenshot(page, 'settings-preferences');
  });
});

describe('the support pane', { skip: standinSkip }, () => {
  it('refuses an unverified preview, saves a verified one and drafts the bug mail', async () => {
    let bytes = 1;
    app().host.handle('diagnostics_preview', () => ({ id: 'p1', ref: 'CV-1', text: 'é', bytes, app_events: 3, core_lines: 4 }));
    app().host.handle('diagnostics_export', () => '/home/u/Documents/CV-1.txt');
    const { page } = await openSettings();
    const main = await showPane(page, 'Support');
    await main.getByRole('button', { name: 'Build diagnostic file…' }).click();
    await main.getByRole('alert').filter({ hasText: 'The diagnostic preview could not be verified. Build it again.' }).waitFor();

    bytes = 2;
    await main.getByRole('button', { name: 'Build diagnostic file…' }).click();
    const dialog = page.getByRole('dialog', { name: 'This is exactly what will be sent' });
    await dialog.getByText('CV-1', { exact: true }).waitFor();
    await dialog.getByText('2 bytes', { exact: true }).waitFor();
    assert.equal(await dialog.locator('pre').textContent(), 'é');
    await dialog.getByRole('button', { name: /^Save & email .+@$/ }).click();
    await main.getByRole('status').filter({ hasText: 'Saved — attach CV-1.txt to the mail draft.' }).waitFor();
    await waitUntil(() => app().host.callsOf('open_external').length === 1, 'the mail draft');
    const draft = new URL(argsOf(app().host, 'open_external')[0].url);
    assert.equal(draft.protocol, 'mailto:');
    assert.equal(draft.searchParams.get('subject'), 'Bug report CV-1 — Corvane 1.2.3');

    await main.getByRole('button', { name: 'Show saved file' }).click();
    await waitUntil(() => app().host.callsOf('diagnostics_reveal').length === 1, 'the reveal');
    assert.deepEqual(argsOf(app().host, 'diagnostics_reveal')[0], { path: '/home/u/Documents/CV-1.txt' });
  });

  it('reads the running core, restarts a crashed one and re-runs setup', async () => {
    const { page } = await openSettings({ default: { answers: { 'state.get': 'uptime2m' } } });
    const main = await showPane(page, 'Support');
    await main.getByRole('group', { name: 'Core status: connected · uptime 120s' }).waitFor();
    assert.equal(await main.getByRole('button', { name: 'Restart Core' }).count(), 0);
    app().host.emit('core://crashed', {});
    await main.getByRole('button', { name: 'Restart Core' }).click();
    await waitUntil(() => app().host.callsOf('core_restart').length === 1, 'the restart');
    await main.getByRole('button', { name: 'Re-run Setup' }).click();
    await page.getByRole('heading', { name: 'Connect a model' }).waitFor();
  });

  it('on a build without an update channel says so, and its notice offers no retry', async () => {
    const noChannel = 'This development or unsupported package has no automatic update channel.';
    app().host.handle('update_check', (args) => updateState({
      revision: 1,
      phase: 'failed',
      userInitiated: args.userInitiated === true,
      currentVersion: '1.2.3',
      currentBuild: 20,
      detail: noChannel,
    }));
    const { page } = await openSettings();
    const main = await showPane(page, 'Support');
    // The page's silent check at start already told it; nothing was shown for it.
    await main.getByRole('group', { name: `Update feed: ${noChannel}` }).waitFor();
    const notice = page.getByRole('region', { name: 'App update' });
    assert.equal(await notice.count(), 0);
    await main.getByRole('button', { name: 'Check for Updates…' }).click();
    await notice.getByText(noChannel, { exact: true }).waitFor();
    assert.equal(await notice.getByRole('button', { name: 'Try Again' }).count(), 0);
    await notice.getByRole('button', { name: 'Dismiss update notice' }).click();
    await notice.waitFor({ state: 'detached' });
  });
});

/** The call order of the refresh after a provider action, read off the host's log from a mark on. */
function callsSince(mark) {
  return app()
    .host.calls.slice(mark)
    .map((call) => (call.command === 'core_request' ? call.args.operation : call.command))
    .filter((name) => ['state.get', 'providers.capability', 'secret_status', 'llm_provider_keys'].includes(name));
}

describe('the models pane', { skip: standinSkip }, () => {
  const keys = () => [
    { provider: 'openai', stored: true, active: true },
    { provider: 'openrouter', stored: true, active: false },
  ];

  it('offers the other provider, makes it active, replaces its key and refreshes in order', async () => {
    app().host.handle('llm_provider_keys', keys);
    const { page } = await openSettings();
    const main = await showPane(page, 'Models');
    await main.getByRole('button', { name: 'OpenAI actions' }).click();
    const openaiMenu = page.getByRole('menu', { name: 'OpenAI actions' });
    await openaiMenu.getByRole('menuitem', { name: 'Replace key…' }).waitFor();
    assert.equal(await openaiMenu.getByRole('menuitem', { name: 'Make active' }).count(), 0);
    assert.equal(await openaiMenu.getByRole('menuitem', { name: 'Remove provider' }).count(), 0);
    await page.keyboard.press('Escape');

    const mark = app().host.calls.length;
    await main.getByRole('button', { name: 'OpenRouter actions' }).click();
    await page.getByRole('menu', { name: 'OpenRouter actions' }).getByRole('menuitem', { name: 'Make active' }).click();
    await main.getByRole('status').filter({ hasText: 'OpenRouter is now the research model.' }).waitFor();
    const activation = argsOf(app().host, 'llm_provider_activate')[0];
    assert.equal(activation.provider, 'openrouter');
    assert.equal(activation.baseUrl, 'https://openrouter.ai/api/v1');
    await waitUntil(() => callsSince(mark).includes('llm_provider_keys'), 'the refresh');
    const order = callsSince(mark);
    // The first call of each, in order: a missing one fails too (its index of -1 passed a comparison).
    assert.deepEqual([...new Set(order)], ['state.get', 'providers.capability', 'secret_status', 'llm_provider_keys'], order.join(' '));

    await main.getByRole('button', { name: 'OpenRouter actions' }).click();
    await page.getByRole('menu', { name: 'OpenRouter actions' }).getByRole('menuitem', { name: 'Replace key…' }).click();
    const field = main.getByLabel('OpenRouter API key');
    await field.fill('sk-test-123');
    await field.press('Enter');
    await main.getByRole('status').filter({ hasText: 'OpenRouter key replaced.' }).waitFor();
    assert.deepEqual(argsOf(app().host, 'llm_provider_key_set')[0], { provider: 'openrouter', key: 'sk-test-123' });
    await main.getByLabel('OpenRouter API key').waitFor({ state: 'detached' });
    assert.equal((await pageContents(page)).includes('sk-test-123'), false);
    const stored = await page.evaluate(() => JSON.stringify(localStorage));
    assert.equal(stored.includes('sk-test-123'), false);
    assert.equal(JSON.stringify(argsOf(app().host, 'diagnostics_event')).includes('sk-test-123'), false);
    await keepScreenshot(page, 'settings-models');
  });

  it('switches the model of a local server without touching its base URL', async () => {
    app().host.handle('llm_provider_keys', () => [{ provider: 'local', stored: true, active: true }]);
    // The user's own server address is stored, so switching the model must leave it as it is.
    app().host.handle('secret_status', ({ scope, names }) => ({
      scope,
      secrets: names.map((name) => ({ name, present: name === 'LLM_BASE_URL' || name === 'LLM_API_KEY', enabled: true })),
    }));
    const { page } = await openSettings({ default: { answers: { 'state.get': 'local' } } });
    const main = await showPane(page, 'Models');
    await main.getByRole('combobox', { name: 'Model for Local / advanced' }).selectOption('gemma4');
    await main.getByRole('button', { name: 'Switch' }).click();
    await main.getByRole('status').filter({ hasText: 'Now running gemma4.' }).waitFor();
    assert.deepEqual(argsOf(app().host, 'secret_set_many')[0], { scope: 'llm', values: { LLM_PROVIDER: 'local', LLM_MODEL: 'gemma4' } });
  });

  it('pastes and saves the Gemini Live key, and names a refused clipboard', async () => {
    app().host.handle('clipboard_read', () => '  AIzaTEST  ');
    const { page } = await openSettings();
    const main = await showPane(page, 'Models');
    await main.getByRole('button', { name: 'Paste' }).click();
    const field = main.getByRole('textbox', { name: 'Google AI Studio API key' }).or(main.locator('input[aria-label="Google AI Studio API key"]'));
    await waitUntil(() => app().host.callsOf('clipboard_read').length === 1, 'the clipboard read');
    await page.waitForFunction(() => document.querySelector('input[aria-label="Google AI Studio API key"]')?.value === 'AIzaTEST');
    assert.equal(await field.first().inputValue(), 'AIzaTEST');
    await main.getByRole('button', { name: 'Save' }).click();
    await main.getByRole('status').filter({ hasText: 'Gemini Live key saved. Corva voice will connect on next voice session.' }).waitFor();
    assert.deepEqual(argsOf(app().host, 'secret_set')[0], { scope: 'voice', name: 'VOICE_GEMINI_API_KEY', value: 'AIzaTEST' });
    assert.equal((await pageContents(page)).includes('AIzaTEST'), false);
    assert.equal((await page.evaluate(() => JSON.stringify(localStorage))).includes('AIzaTEST'), false);
    assert.equal(JSON.stringify(argsOf(app().host, 'diagnostics_event')).includes('AIzaTEST'), false);

    app().host.handle('clipboard_read', () => {
      throw 'The clipboard is not available.';
    });
    await main.getByRole('button', { name: 'Paste' }).click();
    await main.getByRole('alert').filter({ hasText: 'The clipboard could not be read here. Paste into the field instead.' }).waitFor();
  });
});

describe('settings by keys and for assistive technology', { skip: standinSkip }, () => {
  it('is axe-clean on the four panes, the dialogs and the information popover', async () => {
    app().host.handle('llm_provider_keys', () => [{ provider: 'openai', stored: true, active: true }]);
    app().host.handle('diagnostics_preview', () => ({ id: 'p1', ref: 'CV-1', text: 'line one\nline two', bytes: 17, app_events: 1, core_lines: 1 }));
    const { page } = await openSettings();
    for (const title of ['Account', 'Models', 'Preferences', 'Support']) {
      const main = await showPane(page, title);
      await main.locator('.settings-card').first().waitFor();
      await expectAccessible(page, `the ${title} pane`);
    }

    let main = await showPane(page, 'Account');
    await main.getByRole('button', { name: 'About your account' }).click();
    const popover = page.getByRole('dialog', { name: 'About your account' });
    await popover.waitFor();
    await expectAccessible(page, 'the information popover');
    await popover.getByRole('button', { name: 'Close explanation' }).click();

    await main.getByRole('button', { name: 'Delete Account…' }).click();
    await page.getByRole('dialog', { name: 'Delete account' }).waitFor();
    await expectAccessible(page, 'the deletion dialog');
    await page.keyboard.press('Escape');

    main = await showPane(page, 'Models');
    await main.getByRole('button', { name: 'OpenAI actions' }).click();
    await page.getByRole('menu', { name: 'OpenAI actions' }).waitFor();
    await expectAccessible(page, 'the action menu');
    await page.keyboard.press('Escape');

    main = await showPane(page, 'Preferences');
    await main.getByRole('button', { name: 'Edit Profile' }).click();
    await page.getByRole('dialog', { name: 'Edit research profile' }).waitFor();
    await expectAccessible(page, 'the profile dialog');
    await page.keyboard.press('Escape');

    main = await showPane(page, 'Support');
    await main.getByRole('button', { name: 'Build diagnostic file…' }).click();
    await page.getByRole('dialog', { name: 'This is exactly what will be sent' }).waitFor();
    await expectAccessible(page, 'the preview dialog');
  });

  it('walks by keys: the search, every row, the pane controls, and dialogs that keep and return the focus', async () => {
    const { page } = await openSettings();
    await page.keyboard.press('Escape');
    await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
    await page.keyboard.press('Control+,');
    await page.getByRole('navigation', { name: 'Settings' }).waitFor();
    const focused = () => page.evaluate(() => {
      const element = document.activeElement;
      return element?.getAttribute('aria-label') || element?.textContent?.trim() || element?.tagName || '';
    });
    assert.equal(await focused(), 'Search settings');
    const seen = [];
    for (let press = 0; press < 16; press++) {
      await page.keyboard.press('Tab');
      seen.push(await focused());
    }
    for (const row of ['Account', 'Models, gpt-4.1', 'Connections', 'Plugins', 'Preferences', 'Support, Core running']) {
      assert.ok(seen.some((name) => name === row || name.startsWith(`${row},`)), `${row} in ${seen.join(' | ')}`);
    }
    for (const control of ['Edit display name', 'Copy', 'Reveal in file manager', 'Sign Out', 'Delete Account…']) {
      assert.ok(seen.includes(control), `${control} in ${seen.join(' | ')}`);
    }

    await page.getByRole('main').getByRole('button', { name: 'Delete Account…' }).focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Delete account' });
    await dialog.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'delete-account-email', 'the field first');
    for (let press = 0; press < 5; press++) {
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]')), true, 'the focus stays in the dialog');
    }
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await focused(), 'Delete Account…');
    assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), 'Account');
  });
});
