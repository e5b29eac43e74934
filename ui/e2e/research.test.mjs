// The research hub in Chromium against the stand-in core: the dossier list,
// the "New research" picker and the system audit.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, coreCallsOf, keepScreenshot, pauseInstalledClock, runForWhenAnswered, signedInBootstrap, standinSkip, waitUntil } from './support/app.mjs';

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

/** Core requests of one operation, in order. */
const opCalls = (operation) => coreCallsOf(app().host, operation);

async function openResearch(scenario) {
  await app().useCore(scenario);
  const window = await app().open({ storage: SET_UP });
  const { page } = window;
  await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  await page.clock.install();
  await page.keyboard.press('Control+1');
  await page.getByRole('tablist', { name: 'Research type' }).waitFor();
  return window;
}

describe('the research hub', { skip: standinSkip }, () => {
  it('lists the dossiers with their badges and asks the list again every 20 s', async () => {
    const { page } = await openResearch();
    const side = page.getByRole('complementary', { name: 'Research list' });
    await side.getByText('3 shown', { exact: true }).waitFor();
    const row = (subject) => side.getByRole('listitem').filter({ has: page.getByText(subject, { exact: true }) });
    await row('INFY').getByText('Complete', { exact: true }).waitFor();
    await row('TCS').getByText('Stage 3 of 9', { exact: true }).waitFor();
    await row('TCS').getByText('In progress · moat', { exact: true }).waitFor();
    await row('YESBANK').getByText('On hold', { exact: true }).waitFor();
    assert.equal(await page.getByRole('main').count(), 1);
    assert.equal(await page.getByRole('heading', { level: 1 }).count(), 1);
    await page.getByRole('main').getByText('Select a dossier', { exact: true }).waitFor();
    await keepScreenshot(page, 'research-list');

    const lists = () => opCalls('research.state').filter((args) => args.query === null).length;
    const before = lists();
    await runForWhenAnswered(page, 20_000);
    await waitUntil(() => lists() > before, 'the list asked again');

    await side.getByRole('combobox', { name: 'Filter' }).selectOption('attention');
    await side.getByText('1 shown', { exact: true }).waitFor();
  });

  it('searches listings 300 ms after the last key and shows held equities for one letter', async () => {
    const { page } = await openResearch();
    await page.getByRole('button', { name: 'New Research' }).click();
    const picker = page.getByRole('dialog', { name: 'New research' });
    const field = picker.getByRole('combobox', { name: 'Search listings' });
    await field.fill('R');
    await picker.getByText('Holdings you own', { exact: true }).waitFor();
    assert.equal(opCalls('market.search').length, 0);

    // Time stands still from here, so the 300 ms are the clock's alone.
    await pauseInstalledClock(page);
    await field.fill('RE');
    await page.clock.runFor(299);
    assert.equal(opCalls('market.search').length, 0);
    await page.clock.runFor(1);
    await waitUntil(() => opCalls('market.search').length === 1, 'one listing search');
    assert.deepEqual(opCalls('market.search')[0].query, { q: 'RE', limit: '8' });
    await page.clock.resume();
    await picker.getByRole('option', { name: 'RELIANCE on NSE, Reliance Industries Ltd' }).waitFor();
    assert.equal(await picker.getByRole('option', { name: /^INFY/ }).count(), 0, 'the listings that match only');
    await keepScreenshot(page, 'research-picker');
    await page.keyboard.press('Escape');
    await picker.waitFor({ state: 'detached' });
  });

  it('opens a listed dossier, then a new one on the subject typed', async () => {
    const { page } = await openResearch();
    const side = page.getByRole('complementary', { name: 'Research list' });
    const shown = page.locator('.research-slot:not([hidden])');
    await side.getByRole('button', { name: /^INFY\b/ }).click();
    await shown.getByRole('heading', { name: 'INFY', level: 2 }).waitFor();

    await page.getByRole('button', { name: 'New Research' }).click();
    await page.getByRole('combobox', { name: 'Search listings' }).fill('Reliance');
    await page.clock.runFor(300);
    await page.getByRole('option', { name: 'RELIANCE on NSE, Reliance Industries Ltd' }).click();
    const brief = page.getByRole('dialog', { name: 'Before researching RELIANCE' });
    await brief.waitFor();
    await page.keyboard.press('Escape');
    await brief.waitFor({ state: 'detached' });
    await shown.getByRole('heading', { name: 'RELIANCE', level: 2 }).waitFor();
    assert.deepEqual(opCalls('research.open').at(-1).body, { subject: 'RELIANCE', exchange: 'NSE' });
    await side.getByRole('button', { name: /^RELIANCE\b/ }).waitFor();
  });

  it('shows a failed opening in the shell banner, above everything', async () => {
    const { page } = await openResearch();
    app().host.handleOperation('research.open', () => [200, { ok: false, detail: 'The core refused this subject.' }]);
    await page.getByRole('button', { name: 'New Research' }).click();
    await page.getByRole('combobox', { name: 'Search listings' }).fill('Reliance');
    await page.clock.runFor(300);
    await page.getByRole('option', { name: 'RELIANCE on NSE, Reliance Industries Ltd' }).click();
    await page.getByRole('dialog', { name: 'New research' }).waitFor({ state: 'detached' });
    const banner = page.getByRole('alert', { name: 'Error: The core refused this subject.' });
    await banner.getByRole('button', { name: 'Dismiss' }).click();
    await banner.waitFor({ state: 'detached' });
  });

  it('runs the calibration audit and keeps "Answer" off for a blank subject', async () => {
    const { page } = await openResearch();
    await page.getByRole('tab', { name: 'System audit' }).click();
    assert.equal(await page.getByRole('complementary', { name: 'Research list' }).count(), 0);
    const table = page.getByRole('table', { name: 'Calibration by conviction band' });
    await table.waitFor();
    await page.getByText('High-conviction verdicts beat low ones by 11 points.').waitFor();
    const answer = page.getByRole('button', { name: 'Answer' });
    assert.equal(await answer.isDisabled(), true);
    await page.getByRole('textbox', { name: 'Checklist subject' }).fill(' tcs ');
    await answer.click();
    await page.getByRole('list', { name: 'Appendix B checklist' }).waitFor();
    assert.deepEqual(opCalls('research.checklist')[0].query, { subject: 'tcs' });
    await keepScreenshot(page, 'research-system');
  });
});
