// What a new user met on the first screens, in Chromium: Enter submits each
// form, a disabled primary button stays readable with its label centred, the
// onboarding buttons keep clear of the window's edge, a new sign-in attempt
// clears the last one's alerts, and the Portfolio tab fills the window.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, argsOf, signedInBootstrap, standinSkip, waitForCall } from './support/app.mjs';

const app = appPerTest();

const coreOps = (operation) => app().host.callsOf('core_request').filter((call) => call.args.operation === operation);

/** WCAG contrast of a button's label against its own fill laid over what is behind it. */
function labelContrast(button) {
  return button.evaluate((element) => {
    const parse = (text) => {
      const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
      return { r, g, b, a };
    };
    const over = (top, bottom) => ({
      r: top.r * top.a + bottom.r * (1 - top.a),
      g: top.g * top.a + bottom.g * (1 - top.a),
      b: top.b * top.a + bottom.b * (1 - top.a),
      a: 1,
    });
    // The backdrop: the fills of the button and its ancestors, composed from the page up.
    const layers = [];
    for (let node = element; node; node = node.parentElement) layers.push(parse(getComputedStyle(node).backgroundColor));
    let fill = { r: 255, g: 255, b: 255, a: 1 };
    if (matchMedia('(prefers-color-scheme: dark)').matches) fill = parse(getComputedStyle(document.body).backgroundColor);
    for (const layer of layers.reverse()) fill = over(layer, fill);
    const ink = over(parse(getComputedStyle(element).color), fill);
    const luminance = ({ r, g, b }) => {
      const channel = (v) => {
        const s = v / 255;
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    };
    const [light, dark] = [luminance(fill), luminance(ink)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  });
}

/** How far the label's centre sits from the button's centre, in CSS pixels. */
function labelOffCentre(button) {
  return button.evaluate((element) => {
    const box = element.getBoundingClientRect();
    const range = document.createRange();
    range.selectNodeContents(element);
    const text = range.getBoundingClientRect();
    return Math.abs(text.left + text.width / 2 - (box.left + box.width / 2));
  });
}

async function expectReadableDisabled(page, name) {
  const button = page.getByRole('button', { name, exact: true });
  assert.equal(await button.isDisabled(), true, `${name} is disabled`);
  // Reduced motion: the colours are read at once, not halfway through the button's transition.
  for (const colorScheme of ['dark', 'light']) {
    await page.emulateMedia({ colorScheme, reducedMotion: 'reduce' });
    const ratio = await labelContrast(button);
    assert.ok(ratio >= 4.5, `${name} (${colorScheme}): label contrast ${ratio.toFixed(2)}:1 is below 4.5:1`);
  }
  await page.emulateMedia({ colorScheme: null, reducedMotion: null });
  assert.ok((await labelOffCentre(button)) <= 1, `${name}: label centred`);
}

describe('the first screens', { skip: standinSkip }, () => {
  it('sign-in: Enter in the password field signs in; a new Google attempt clears the old alerts', async () => {
    app().host.handle('auth_state', () => ({ session: 'expired', signout_pending: false, notice: 'Your session expired. Sign in again.' }));
    app().host.handle('account_password', () => {
      throw 'Wrong password.';
    });
    const { page } = await app().open();
    await page.getByRole('heading', { name: 'Sign in to continue' }).waitFor();
    await page.getByRole('alert').filter({ hasText: 'Your session expired. Sign in again.' }).waitFor();
    await page.getByRole('textbox', { name: 'Email' }).fill('asha.rao@example.com');
    await page.getByLabel('Password').fill('correct-horse-9');
    await page.getByLabel('Password').press('Enter');
    await page.getByRole('alert').filter({ hasText: 'Wrong password.' }).waitFor();
    assert.deepEqual(argsOf(app().host, 'account_password'), [{ intent: 'signin', email: 'asha.rao@example.com', password: 'correct-horse-9' }]);

    app().host.handle('oauth_google_start', () => 'https://accounts.google.com/o/oauth2/v2/auth?state=s1');
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await page.getByRole('button', { name: 'Cancel sign-in' }).waitFor();
    assert.equal(await page.getByRole('alert').count(), 0, 'no alert of the earlier attempts while Google runs');
    await expectReadableDisabled(page, 'Sign in');

    app().host.emit('oauth://failed', { detail: 'The account service refused the sign-in.' });
    await page.getByRole('alert').filter({ hasText: 'The account service refused the sign-in.' }).waitFor();
    assert.equal(await page.getByRole('alert').count(), 1, 'one alert: the new attempt’s own');
  });

  it('model setup and onboarding: a readable disabled launch, Enter launches and saves, buttons clear of the edge', async () => {
    app().host.handle('bootstrap', () => signedInBootstrap());
    await app().useCore({ default: { answers: { 'profile.get': 'empty' } } });
    const { page } = await app().open();
    await page.getByRole('heading', { name: 'Connect a model' }).waitFor();
    await expectReadableDisabled(page, 'Launch Corvane');
    const key = page.getByLabel('API key', { exact: true });
    await key.press('Enter');
    assert.equal(app().host.callsOf('secret_set_many').length, 0, 'Enter without a key launches nothing');
    await key.fill('sk-test');
    await key.press('Enter');
    await page.getByRole('heading', { name: 'Tailor your research' }).waitFor();
    assert.equal(app().host.callsOf('secret_set_many').length, 1);

    await expectReadableDisabled(page, 'Save Profile');
    const currency = page.getByRole('textbox', { name: 'Home currency' });
    await currency.fill('usd');
    await currency.press('Enter');
    assert.equal(coreOps('profile.save').length, 0, 'no save without consent');

    // Scrolled to the end, the buttons keep a gap above the window's bottom edge.
    await page.evaluate(() => {
      const scroller = document.querySelector('main');
      scroller.scrollTop = scroller.scrollHeight;
    });
    const gap = await page.getByRole('button', { name: 'Save Profile' }).evaluate(
      (button) => window.innerHeight - button.getBoundingClientRect().bottom,
    );
    assert.ok(gap >= 16, `the buttons sit ${gap} px above the window's edge`);

    await page.getByRole('checkbox', { name: 'I consent to Corvane storing these answers locally' }).check();
    await currency.press('Enter');
    await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
    assert.equal(coreOps('profile.save').length, 1);
    assert.equal(coreOps('profile.save')[0].args.body.home_currency, 'USD');
  });

  it('the Portfolio tab fills the window beside its 380-unit "Holding" column', async () => {
    app().host.handle('bootstrap', () => signedInBootstrap());
    await app().useCore();
    const { page } = await app().open({ storage: { state: { setupCompletedVersion: '0.2.18', selection: 'portfolio' }, version: 0 } });
    const side = page.getByRole('complementary', { name: 'Holding', exact: true });
    await side.waitFor();
    const [sideBox, mainBox, width] = await Promise.all([
      side.boundingBox(),
      page.locator('.desk-tab[data-tab="portfolio"] .side-main').boundingBox(),
      page.evaluate(() => window.innerWidth),
    ]);
    assert.equal(Math.round(sideBox.width), 380);
    assert.equal(Math.round(sideBox.x + sideBox.width), width, 'the column is at the trailing edge');
    assert.equal(Math.round(mainBox.width), width - 380, 'the main area takes the rest');
    await page.getByRole('button', { name: 'Hide the holding pane' }).click();
    await side.waitFor({ state: 'detached' });
    assert.equal(Math.round((await page.locator('.desk-tab[data-tab="portfolio"] .side-main').boundingBox()).width), width);
    await waitForCall(app().host, 'diagnostics_event');
  });
});
