// Every screen as a keyboard or screen-reader user meets it: one main
// landmark and one level-one heading, focus on the new screen after each
// phase change, and no serious or critical axe-core violation.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, signedInBootstrap, standinSkip } from './support/app.mjs';
import { allSeriousViolations, axeRuleIds, outline, unstyledControls } from './support/axe.mjs';

const app = appPerTest();

const OUTLINE_RULES = ['landmark-one-main', 'page-has-heading-one', 'region'];

async function expectSound(page, screen) {
  const found = await outline(page);
  assert.equal(found.mains, 1, `${screen}: one main landmark`);
  assert.equal(found.h1.length, 1, `${screen}: one level-one heading, found ${JSON.stringify(found.h1)}`);
  assert.deepEqual(await axeRuleIds(page, OUTLINE_RULES), [], `${screen}: landmark and heading rules`);
  for (const colorScheme of ['dark', 'light']) {
    await page.emulateMedia({ colorScheme, reducedMotion: 'reduce' });
    const violations = await allSeriousViolations(page);
    assert.deepEqual(violations, [], `${screen} (${colorScheme}): serious or critical violations`);
  }
  await page.emulateMedia({ colorScheme: null, reducedMotion: null });
  assert.deepEqual(await unstyledControls(page), [], `${screen}: controls left to the engine's own look`);
  assert.deepEqual(await svgComputedAttributes(page), [], `${screen}: SVG attributes the shipped engine refuses`);
  return found;
}

/** SVG attributes holding calc() or var(), which Chromium 102 (Qt WebEngine 6.4) refuses with a console error. */
function svgComputedAttributes(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('svg, svg *')].flatMap((element) =>
      [...element.attributes]
        .filter((a) => a.name !== 'style' && /calc\(|var\(/.test(a.value))
        .map((a) => `<${element.tagName} ${a.name}="${a.value}">`),
    ),
  );
}

describe('accessibility of every screen', { skip: standinSkip }, () => {
  it('walks sign-in, model setup, onboarding and the workspace, with focus following each phase', async () => {
    await app().useCore({ default: { answers: { 'profile.get': 'empty' } } });
    const { page } = await app().open();
    await page.getByRole('heading', { name: 'Sign in to continue' }).waitFor();
    const signIn = await expectSound(page, 'sign-in');
    assert.equal(signIn.focus, 'h2: Sign in to continue');

    // A completed Google sign-in moves on to model setup.
    app().host.handle('oauth_google_start', () => 'https://accounts.google.com/o/oauth2/v2/auth?state=s1');
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await page.getByRole('button', { name: 'Cancel sign-in' }).waitFor();
    app().host.handle('bootstrap', () => signedInBootstrap());
    app().host.emit('oauth://completed', { email: 'asha.rao@example.com' });
    await page.getByRole('heading', { name: 'Connect a model' }).waitFor();
    const setup = await expectSound(page, 'model setup');
    assert.match(setup.focus, /^h1: /);

    await page.getByLabel('API key', { exact: true }).fill('sk-test');
    await page.getByLabel('API key', { exact: true }).press('Enter');
    await page.getByRole('heading', { name: 'Tailor your research' }).waitFor();
    const onboarding = await expectSound(page, 'onboarding');
    assert.equal(onboarding.focus, 'h1: Tailor your research');

    await page.getByRole('button', { name: 'Skip' }).click();
    await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
    const shell = await expectSound(page, 'workspace');
    assert.match(shell.focus, /^h1: /);
    const screens = [
      ['1', 'research', '.desk-tab[data-tab="research"][data-active="true"] h1'],
      ['2', 'chat', '.desk-tab[data-tab="chat"][data-active="true"] h1'],
      ['3', 'portfolio', '.desk-tab[data-tab="portfolio"][data-active="true"] h1'],
      ['4', 'market', '.desk-tab[data-tab="market"][data-active="true"] h1'],
      ['5', 'news', '.surface:not([hidden]) h1'],
      ['6', 'settings', '.surface:not([hidden]) h1'],
    ];
    for (const [key, screen, heading] of screens) {
      await page.keyboard.press(`Control+${key}`);
      await page.locator(heading).waitFor({ state: 'attached' });
      await page.waitForFunction(() => !document.querySelector('.tab-loading'));
      await expectSound(page, screen);
    }
  });

  it('the tray page', async () => {
    app().host.handle('bootstrap', () => signedInBootstrap());
    const { page } = await app().open({ label: 'tray', hash: '#tray' });
    await page.getByRole('main').waitFor();
    await expectSound(page, 'tray page');
  });
});
