// A new user's road in Chromium: sign-in with Google, model setup with a key,
// the research profile, then the workspace with a connected core.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, argsOf, keepScreenshot, pageContents, signedInBootstrap, standinSkip } from './support/app.mjs';

const KEY = 'sk-test-123';

const app = appPerTest();

describe("a new user's road", { skip: standinSkip }, () => {
  it('goes from sign-in through setup and the profile to the workspace', async () => {
    await app().useCore({ default: { answers: { 'profile.get': 'empty' } } });
    app().host.handle('oauth_google_start', () => 'https://accounts.google.com/o/oauth2/v2/auth?state=s1');
    const { page } = await app().open();

    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await page.getByRole('button', { name: 'Waiting for Google…' }).waitFor();
    app().host.handle('bootstrap', () => signedInBootstrap());
    app().host.emit('oauth://completed', { email: 'asha.rao@example.com' });

    await page.getByRole('heading', { name: 'Connect a model' }).waitFor();
    const launch = page.getByRole('button', { name: 'Launch Corvane' });
    assert.equal(await launch.isDisabled(), true);
    await page.getByLabel('API key', { exact: true }).fill(KEY);
    await launch.click();

    await page.getByRole('heading', { name: 'Tailor your research' }).waitFor();
    assert.deepEqual(argsOf(app().host, 'secret_set_many')[0], {
      scope: 'llm',
      values: { LLM_PROVIDER: 'openai', LLM_MODEL: 'gpt-6-luna', LLM_BASE_URL: 'https://api.openai.com/v1', LLM_API_KEY: KEY },
    });
    const save = page.getByRole('button', { name: 'Save Profile' });
    assert.equal(await save.isDisabled(), true);
    await page.getByRole('radiogroup', { name: 'Research horizon' }).getByLabel('Long-term investing').check();
    await page.getByLabel('Excluded companies or sectors, comma separated').fill(' tobacco, ,defence ,, ');
    await page.getByRole('textbox', { name: 'Home currency' }).fill(' usd ');
    await page.getByLabel('I consent to Corvane storing these answers locally').check();
    await keepScreenshot(page, 'onboarding');
    await save.click();

    await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
    const saved = app().host.callsOf('core_request').find((call) => call.args.operation === 'profile.save');
    assert.deepEqual(saved.args.body.exclusions, ['defence', 'tobacco']);
    assert.equal(saved.args.body.home_currency, 'USD');
    assert.equal(saved.args.body.horizon, 'long_term');
    assert.equal(await page.locator('[data-core-state]').getAttribute('data-core-state'), 'ready');
    await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();

    // The key never reaches storage, telemetry or the page.
    const html = await pageContents(page);
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }));
    assert.equal(html.includes(KEY), false);
    assert.equal(stored.includes(KEY), false);
    assert.equal(JSON.stringify(argsOf(app().host, 'diagnostics_event')).includes(KEY), false);
  });
});
