// Model setup in Chromium: the skip check, the form and its launch, and the
// ChatGPT approval, with the stand-in core answering the core operations.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, argsOf, keepScreenshot, signedInBootstrap, standinSkip, waitForCall } from './support/app.mjs';

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const coreOps = (operation) => app().host.callsOf('core_request').filter((call) => call.args.operation === operation);

describe('model setup', { skip: standinSkip }, () => {
  it('is skipped when the core already runs openai with its stored, active key', async () => {
    await app().useCore();
    app().host.handle('llm_provider_keys', () => [{ provider: 'openai', stored: true, active: true }]);
    const { page } = await app().open();
    await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
    assert.equal(await page.getByRole('heading', { name: 'Connect a model' }).count(), 0);
    assert.equal(await page.getByRole('heading', { name: 'Tailor your research' }).count(), 0);
    const phases = argsOf(app().host, 'diagnostics_event').map((args) => args.event).filter((event) => event.startsWith('phase.'));
    assert.deepEqual(phases.slice(-2), ['phase.setup', 'phase.shell']);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('corvane.ui')).state.setupCompletedVersion);
    assert.equal(stored, '0.2.18');
  });

  it('launches a local model on a loopback address and continues to the profile', async () => {
    await app().useCore({ default: { answers: { 'profile.get': 'empty' } } });
    const { page } = await app().open();
    await page.getByRole('heading', { name: 'Connect a model' }).waitFor();
    await page.getByRole('button', { name: 'More…' }).click();
    await page.getByRole('combobox', { name: 'Other providers' }).selectOption({ label: 'Local / advanced' });
    await page.getByText('Loopback URL', { exact: true }).waitFor();
    await page.getByText('Loopback only — 127.0.0.1, localhost, or ::1. No LAN, no .local.', { exact: true }).waitFor();
    const launch = page.getByRole('button', { name: 'Launch Corvane' });
    assert.equal(await launch.isDisabled(), true);
    await page.getByRole('textbox', { name: 'Loopback URL' }).fill('http://192.168.1.5:11434/v1');
    await page.getByLabel('API key', { exact: true }).fill('k');
    await launch.click();
    await page.getByRole('alert').filter({ hasText: 'Loopback only — 127.0.0.1, localhost, or ::1. No LAN, no .local.' }).waitFor();
    assert.equal(app().host.callsOf('secret_set_many').length, 0);
    await keepScreenshot(page, 'setup-local');

    await page.getByRole('textbox', { name: 'Loopback URL' }).fill('http://localhost:11434/v1/');
    await launch.click();
    await page.getByRole('heading', { name: 'Tailor your research' }).waitFor();
    assert.deepEqual(argsOf(app().host, 'secret_set_many'), [
      {
        scope: 'llm',
        values: { LLM_PROVIDER: 'local', LLM_MODEL: 'qwen3.8', LLM_BASE_URL: 'http://localhost:11434/v1', LLM_API_KEY: 'k' },
      },
    ]);
    assert.equal(coreOps('profile.get').length, 1);
  });

  it('waits for ChatGPT approval before it launches', async () => {
    await app().useCore();
    let status = { status: 'signed_out', expires_at: null, detail: null };
    app().host.handle('codex_auth_status', () => status);
    const { page } = await app().open();
    await page.getByRole('button', { name: 'ChatGPT (Codex subscription)' }).click();
    const launch = page.getByRole('button', { name: 'Launch Corvane' });
    assert.equal(await page.getByLabel('API key', { exact: true }).count(), 0);

    status = { status: 'pending', expires_at: Math.floor(Date.now() / 1000) + 600, detail: null };
    await page.getByRole('button', { name: 'Sign in with ChatGPT' }).click();
    await page.getByText('Approve in your browser. This screen updates when approval is saved.', { exact: true }).waitFor();
    assert.equal(coreOps('llm.codexLogin').length, 1);
    await page.getByText('MADE-UP1', { exact: true }).waitFor();
    assert.equal(await launch.isDisabled(), true);

    status = { status: 'approved', expires_at: null, detail: null };
    await page.getByText('ChatGPT approval confirmed.', { exact: true }).waitFor();
    await waitForCall(app().host, 'codex_auth_status', { count: 3 });
    assert.equal(await launch.isEnabled(), true);
  });
});
