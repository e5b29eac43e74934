// The sign-in screen in Chromium, with the fake host; the stand-in core
// answers the model setup that follows a completed sign-in.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, argsOf, keepScreenshot, pageContents, signedInBootstrap, standinSkip, waitForCall } from './support/app.mjs';

const app = appPerTest();

const GOOGLE_LINK = 'https://accounts.google.com/o/oauth2/v2/auth?client_id=test&state=s1';

async function openSignIn() {
  const window = await app().open();
  await window.page.getByRole('heading', { name: 'Sign in to continue' }).waitFor();
  return window;
}

describe('the sign-in screen', { skip: standinSkip }, () => {
  it('shows its card, the two Google methods, the e-mail line and the version', async () => {
    const { page } = await openSignIn();
    for (const name of ['Continue with Google', 'Sign in on another device', 'Sign in', 'Sign up']) {
      await page.getByRole('button', { name, exact: true }).waitFor();
    }
    assert.equal(await page.getByRole('button', { name: 'Continue with Apple' }).count(), 0);
    await page.getByText('or use your email', { exact: true }).waitFor();
    await page
      .getByText('New here? Pick a password of 8 to 72 characters and choose Sign up. We email you a link to confirm the address.')
      .waitFor();
    await page.getByText('v0.2.18', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Privacy' }).click();
    await waitForCall(app().host, 'open_external');
    const [{ url }] = argsOf(app().host, 'open_external');
    assert.match(url, /^https:\/\/[^/]+\/privacy$/);
    await keepScreenshot(page, 'sign-in');
  });

  it('subscribes before calling Google, offers the pasted address, and continues to model setup', async () => {
    await app().useCore();
    app().host.handle('oauth_google_start', () => GOOGLE_LINK);
    const { page } = await openSignIn();
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await page.getByRole('button', { name: 'Waiting for Google…' }).waitFor();
    await page.getByText('Finish signing in with your browser, then come back.', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Cancel sign-in' }).waitFor();

    const commands = app().host.calls.map((call) => (call.command === 'plugin:event|listen' ? call.args.event : call.command));
    const start = commands.indexOf('oauth_google_start');
    assert.ok(commands.indexOf('oauth://completed') >= 0 && commands.indexOf('oauth://completed') < start);
    assert.ok(commands.indexOf('oauth://failed') >= 0 && commands.indexOf('oauth://failed') < start);

    await page.getByRole('button', { name: 'No browser opened, or it is on another computer?' }).click();
    await page.getByRole('textbox', { name: 'Address the browser ended on' }).fill('   ');
    assert.equal(await page.getByRole('button', { name: 'Finish sign-in' }).isDisabled(), true);

    app().host.handle('bootstrap', () => signedInBootstrap());
    app().host.emit('oauth://completed', { email: 'asha.rao@example.com' });
    await page.getByRole('heading', { name: 'Connect a model' }).waitFor();
    assert.equal(app().host.callsOf('core_ensure_started').length, 1);
  });

  it('says when no browser could be opened and shows the sign-in link for copying', async () => {
    app().host.handle('oauth_google_start', () => {
      app().host.emit('oauth://browser_not_opened', { url: GOOGLE_LINK, detail: 'xdg-open exited with status 3' });
      return GOOGLE_LINK;
    });
    const { page } = await openSignIn();
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await page
      .getByRole('alert')
      .filter({ hasText: 'Your browser could not be opened. Copy the sign-in link and open it in any browser:' })
      .waitFor();
    await page.getByText(GOOGLE_LINK, { exact: true }).waitFor();
    // The way on is open already: the copy button and the address field.
    await page.getByRole('button', { name: 'Copy sign-in link' }).waitFor();
    await page.getByRole('textbox', { name: 'Address the browser ended on' }).waitFor();
    await keepScreenshot(page, 'signin-browser-not-opened');
  });

  it('times out after 180 s in the browser, and shows a failure without detail', async () => {
    app().host.handle('oauth_google_start', () => GOOGLE_LINK);
    const { page } = await openSignIn();
    await page.clock.install();
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await page.getByRole('button', { name: 'Waiting for Google…' }).waitFor();
    await page.clock.runFor(180_001);
    await page.getByRole('alert').filter({ hasText: "Google sign-in didn't complete: Sign-in timed out — the browser never returned." }).waitFor();
    assert.equal(app().host.callsOf('oauth_cancel').length, 1);

    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await page.getByRole('button', { name: 'Waiting for Google…' }).waitFor();
    app().host.emit('oauth://failed', {});
    await page.getByRole('alert').filter({ hasText: "Google sign-in didn't complete: Sign-in failed. Try again." }).waitFor();
  });

  it('shows the device code spelled out and copies the whole address', async () => {
    const uri = 'https://www.google.com/device';
    app().host.handle('oauth_google_device_start', () => ({ user_code: 'ABCD-EFGH', verification_uri: uri }));
    const { page } = await openSignIn();
    await page.getByRole('button', { name: 'Sign in on another device' }).click();
    await page.getByText('www.google.com/device', { exact: true }).waitFor();
    await page.getByLabel('Code A B C D - E F G H').waitFor();
    await page.getByText('Waiting for the other device…', { exact: true }).waitFor();

    await app().browserContext.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app().origin });
    await page.getByRole('button', { name: 'Copy link' }).click();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), uri);
    assert.equal(app().host.callsOf('clipboard_write').length, 0);

    await app().browserContext.clearPermissions();
    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
    });
    await page.getByRole('button', { name: 'Copy link' }).click();
    await waitForCall(app().host, 'clipboard_write');
    assert.deepEqual(argsOf(app().host, 'clipboard_write'), [{ text: uri }]);
  });

  it('shows an e-mail refusal with the sign-up hint, then a failed core start with its retry', async () => {
    const password = 'correct-horse-9';
    const { page } = await openSignIn();
    await page.getByRole('textbox', { name: 'Email' }).fill('asha.rao@example.com');
    await page.getByLabel('Password').fill(password);
    app().host.handle('account_password', () => {
      throw 'Wrong password.';
    });
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.getByRole('alert').filter({ hasText: 'Wrong password.' }).waitFor();
    await page.getByText('Just signed up? Check your email for a confirmation link.', { exact: true }).waitFor();
    assert.deepEqual(argsOf(app().host, 'account_password'), [{ intent: 'signin', email: 'asha.rao@example.com', password }]);

    app().host.handle('account_password', () => ({ status: 'signed_in' }));
    app().host.handle('bootstrap', () => signedInBootstrap({ email: 'asha.rao@example.com', provider: 'email' }));
    // While the core starts, its retry is not offered; once the start failed, it is.
    const start = app().host.hold('core_ensure_started');
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await waitForCall(app().host, 'core_ensure_started');
    await page.waitForFunction(() => document.querySelector('input[type="password"]')?.value === '');
    assert.equal(await page.getByRole('button', { name: 'Retry core startup' }).count(), 0, 'offered while the core starts');
    start.fail('Core failed.');
    await page.getByRole('alert').filter({ hasText: 'Core failed.' }).waitFor();
    await page.getByRole('button', { name: 'Retry core startup' }).waitFor();
    assert.equal(await page.getByLabel('Password').inputValue(), '');

    // The password never reaches storage, telemetry or the page.
    const html = await pageContents(page);
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }));
    assert.equal(html.includes(password), false);
    assert.equal(stored.includes(password), false);
    assert.equal(JSON.stringify(argsOf(app().host, 'diagnostics_event')).includes(password), false);
  });
});
