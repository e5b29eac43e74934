// Opening dossiers and the workspace's own actions in Chromium against the
// stand-in core: the exchange notice, the decision brief of a new dossier,
// audit verification, Ctrl+Alt+I, the news check and the sources' chips;
// then the main road by keys alone, with axe on every screen it passes.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, coreCallsOf, keepScreenshot, runForWhenAnswered, signedInBootstrap, standinSkip, waitForFocus, waitUntil } from './support/app.mjs';
import { axeViolations } from './support/axe.mjs';

// The research tab and whatever dialog it opened; the shell's own parts answer in their own suites.
const RESEARCH_SCOPE = ["[data-tab='research']", '.sheet-scrim', '.popover'];
/** axe on the research tab and each dialog it has open. */
async function assertAccessible(page, what) {
  const found = [];
  for (const part of RESEARCH_SCOPE) {
    if ((await page.locator(part).count()) > 0) found.push(...(await axeViolations(page, part)));
  }
  assert.deepEqual(found, [], `axe found serious problems on ${what}`);
}

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };
const PER_SUBJECT = {
  'subject=TCS': 'tcs',
  'subject=INFY': 'infy',
  'subject=YESBANK': 'invalidated',
  'subject=HDFCBANK': 'hdfcbank',
  'detail=cursor&subject=TCS': 'cursor',
};
const scenario = (answers = {}) => ({ default: { answers: { 'research.state': PER_SUBJECT, ...answers } } });

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const opCalls = (operation) => coreCallsOf(app().host, operation);

async function openResearch(answers) {
  await app().useCore(scenario(answers));
  const window = await app().open({ storage: SET_UP });
  const { page } = window;
  await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  await page.clock.install();
  await page.keyboard.press('Control+1');
  await page.getByRole('tablist', { name: 'Research type' }).waitFor();
  return { ...window, side: page.getByRole('complementary', { name: 'Research list' }), shown: page.locator('.research-slot:not([hidden])') };
}

async function pickListing(page, text, option) {
  await page.getByRole('button', { name: 'New Research' }).click();
  await page.getByRole('combobox', { name: 'Search listings' }).fill(text);
  await page.clock.runFor(300);
  await page.getByRole('option', { name: option }).click();
}

describe('dossier workspaces', { skip: standinSkip }, () => {
  it('notes a saved dossier that keeps its exchange', async () => {
    const { page, shown } = await openResearch({ 'research.open': 'existing' });
    app().host.handleOperation('market.search', () => [200, { ok: true, results: [{ symbol: 'TCS', exchange: 'BSE', name: 'Tata Consultancy Services' }] }]);
    await pickListing(page, 'TCS', 'TCS on BSE, Tata Consultancy Services');
    await shown.getByText('This saved dossier uses NSE. The requested BSE listing did not change its exchange or revision.', { exact: true }).waitFor();
    assert.deepEqual(opCalls('research.open')[0].body, { subject: 'TCS', exchange: 'BSE' });
  });

  it('opens the brief of a new dossier, files only three falsifiers, and records a skipped gap', async () => {
    // The canned suggestions, though they are Infosys's: the stand-in offers a bank none.
    const { page, shown } = await openResearch({ 'research.state': { ...PER_SUBJECT, 'subject=HDFCBANK': 'hdfcbank-new' }, 'research.briefSuggest': 'default' });
    app().host.handleOperation('market.search', () => [200, { ok: true, results: [] }]);
    let suggest;
    const suggested = new Promise((resolve) => (suggest = resolve));
    app().host.handleOperation('research.briefSuggest', async (_args, core) => {
      await suggested;
      return core();
    });
    await page.getByRole('button', { name: 'New Research' }).click();
    await page.getByRole('combobox', { name: 'Search listings' }).fill('hdfcbank');
    await page.clock.runFor(300);
    await page.getByText('No listing matched “hdfcbank”.', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Open “HDFCBANK” as typed' }).click();
    // The core warned about the subject: the warning comes first, and closing it closes the picker.
    const warning = page.getByRole('dialog', { name: 'Subject warning' });
    await warning.getByText('Banks need the deposit-growth input later.', { exact: true }).waitFor();
    await warning.getByRole('button', { name: 'Acknowledge' }).click();
    await page.getByRole('dialog', { name: 'New research' }).waitFor({ state: 'detached' });

    const brief = page.getByRole('dialog', { name: 'Before researching HDFCBANK' });
    await brief.getByText("Reading HDFCBANK's numbers…", { exact: true }).waitFor();
    await assertAccessible(page, 'the brief sheet');
    suggest();
    const file = brief.getByRole('button', { name: 'File brief' });
    await brief.getByRole('textbox', { name: 'Edge sentence' }).fill('  The market prices the merger drag as permanent, but deposits already recovered. ');
    await brief.getByRole('button', { name: /Large-deal TCV/ }).click();
    await brief.getByRole('button', { name: /Operating margin below 19%/ }).click();
    await brief.getByText('2 of 3', { exact: true }).waitFor();
    assert.equal(await file.isDisabled(), true);
    await brief.getByRole('textbox', { name: 'Write your own falsifier' }).fill('CASA ratio below 35%');
    await page.keyboard.press('Enter');
    await brief.getByText('3 of 3', { exact: true }).waitFor();
    assert.equal(await file.isDisabled(), false);
    await keepScreenshot(page, 'research-brief');

    await brief.getByRole('button', { name: 'Skip — record the gap' }).click();
    await brief.waitFor({ state: 'detached' });
    const sentence = 'The market prices the merger drag as permanent, but deposits already recovered.';
    const body = opCalls('research.briefSet')[0].body;
    assert.deepEqual(
      [body.approved, body.override_brief, body.question, body.research_question, body.edge_sentence],
      [false, true, sentence, sentence, sentence],
    );
    assert.deepEqual(body.falsifiers, ['Large-deal TCV below USD 1.5 billion for two quarters', 'Operating margin below 19%', 'CASA ratio below 35%']);
    await shown.getByRole('heading', { name: 'HDFCBANK', level: 2 }).waitFor();
  });

  it('shows a saved audit that matches the revision and evidence', async () => {
    const { side, shown } = await openResearch();
    await side.getByRole('button', { name: /^INFY\b/ }).click();
    await shown.getByRole('heading', { name: 'Final cross-stage audit' }).waitFor();
  });

  it('hides a saved audit whose evidence differs, and says so', async () => {
    const unverified = await openResearch({ 'research.state': { ...PER_SUBJECT, 'subject=INFY': 'infy-unverified' } });
    await unverified.side.getByRole('button', { name: /^INFY\b/ }).click();
    await unverified.shown
      .getByText('The saved audit is not verified for this revision and evidence. Run Audit again when the dossier is ready.', { exact: true })
      .waitFor();
    assert.equal(await unverified.shown.getByRole('heading', { name: 'Final cross-stage audit' }).count(), 0);
  });

  it('checks the news once when a filed dossier is first shown, and on request', async () => {
    const { side, shown } = await openResearch();
    await side.getByRole('button', { name: /^INFY\b/ }).click();
    await waitUntil(() => opCalls('research.tripwireCheck').length === 1, 'the automatic news check');
    assert.deepEqual(opCalls('research.tripwireCheck')[0].body, { subject: 'INFY', force: false });
    await side.getByRole('button', { name: /^TCS\b/ }).click();
    await shown.getByRole('heading', { name: 'TCS', level: 2 }).waitFor();
    await side.getByRole('button', { name: /^INFY\b/ }).click();
    await shown.getByRole('button', { name: 'Check for news' }).click();
    await shown.getByText('Found 2 new items.', { exact: true }).waitFor();
    assert.deepEqual(
      opCalls('research.tripwireCheck').map((args) => args.body.force),
      [false, true],
    );
  });

  it('audits, re-reads the news and redoes a stage, re-reading the dossier past the cache after each', async () => {
    const { page, side, shown } = await openResearch();
    await side.getByRole('button', { name: /^INFY\b/ }).click();
    await shown.getByRole('heading', { name: 'Final cross-stage audit' }).waitFor();
    const fullReads = () => opCalls('research.state').filter((args) => args.query?.subject === 'INFY').length;

    let release;
    const held = new Promise((resolve) => (release = resolve));
    app().host.handleOperation('research.audit', async (_args, core) => {
      await held;
      return core();
    });
    const before = fullReads();
    await shown.getByRole('button', { name: 'Audit', exact: true }).click();
    await waitUntil(() => opCalls('research.audit').length === 1, 'the audit request');
    assert.deepEqual(opCalls('research.audit')[0].body, { subject: 'INFY', force: true });
    // While the audit runs, the saved one is not shown.
    await shown.getByRole('heading', { name: 'Final cross-stage audit' }).waitFor({ state: 'detached' });
    release();
    await shown.getByRole('heading', { name: 'Final cross-stage audit' }).waitFor();
    assert.ok(fullReads() > before);

    await shown.getByRole('button', { name: 'Re-read the news' }).click();
    await shown.getByText('Reopened Catalysts. Press Start to run them.', { exact: true }).waitFor();
    assert.deepEqual(opCalls('research.refresh')[0].body, { subject: 'INFY' });

    await shown.getByRole('button', { name: 'Re-run 3 · Moat & Durability' }).click();
    await waitUntil(() => opCalls('research.redoStage').length === 1, 'the redo request');
    assert.deepEqual(opCalls('research.redoStage')[0].body, { subject: 'INFY', stage: 'moat' });
    assert.equal(await page.getByRole('alert').count(), 0);
  });

  it('reloads the shown dossier every 15 s, and Escape closes it', async () => {
    const { page, side, shown } = await openResearch();
    await side.getByRole('button', { name: /^TCS\b/ }).click();
    await shown.getByRole('heading', { name: 'TCS', level: 2 }).waitFor();
    const reads = () => opCalls('research.state').filter((args) => args.query?.subject === 'TCS' && args.query.detail === undefined).length;
    const before = reads();
    await runForWhenAnswered(page, 15_000);
    await waitUntil(() => reads() > before, 'the 15 s reload');
    await page.keyboard.press('Escape');
    await page.getByRole('main').getByText('Select a dossier', { exact: true }).waitFor();
  });

  it('opens the evidence sheet on Ctrl+Alt+I in the shown dossier only, never over a dialog', async () => {
    const { page, side } = await openResearch();
    await side.getByRole('button', { name: /^TCS\b/ }).click();
    const shown = page.locator('.research-slot:not([hidden])');
    await shown.getByRole('heading', { name: 'TCS', level: 2 }).waitFor();
    // The title shows while the dossier loads; the shortcut answers once it has.
    await shown.getByRole('button', { name: /^Supply data/ }).waitFor();
    await page.keyboard.press('Control+Alt+KeyI');
    const sheet = page.getByRole('dialog', { name: 'Research inputs — TCS' });
    await sheet.waitFor();
    await page.keyboard.press('Control+Alt+KeyI');
    assert.equal(await page.getByRole('dialog').count(), 1);
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    await page.keyboard.press('Control+2');
    await page.keyboard.press('Control+Alt+KeyI');
    assert.equal(await page.getByRole('dialog').count(), 0);
  });

  it('opens a source in the plugins pane from the dossier rail', async () => {
    const { page, side, shown } = await openResearch();
    await side.getByRole('button', { name: /^INFY\b/ }).click();
    const chip = shown.getByRole('button', { name: 'NSE daily prices' });
    assert.equal(await chip.getAttribute('title'), 'Open NSE daily prices in Plugins. Historical source receipts stay with this dossier.');
    await chip.click();
    await page.getByRole('heading', { name: 'Plugins', level: 1 }).waitFor();
  });

  it('shows the insufficient sample, then bands highest first', async () => {
    const { page } = await openResearch({ 'research.calibration': ['insufficient', 'bands'] });
    await page.getByRole('tab', { name: 'System audit' }).click();
    await page
      .getByText('Insufficient sample — 2 scored verdict(s); 3 are needed before any percentage is emitted.', { exact: true })
      .waitFor();
    await assertAccessible(page, 'System audit');
    await page.getByRole('button', { name: 'Run audit' }).click();
    const bands = page.getByRole('table', { name: 'Calibration by conviction band' }).getByRole('rowheader');
    await bands.first().waitFor();
    assert.deepEqual(await bands.allInnerTexts(), ['80-100', '60-79', '40-59']);
  });

  it('goes from the list to a running and stopped dossier by keys alone, with axe clean', async () => {
    const { page, shown } = await openResearch({ 'research.state': { ...PER_SUBJECT, 'subject=TCS': 'tcs-ready' } });
    app().host.handleOperation('market.search', () => [
      200,
      { ok: true, results: [{ symbol: 'INFY', exchange: 'NSE', name: 'Infosys Ltd' }, { symbol: 'TCS', exchange: 'NSE', name: 'Tata Consultancy Services' }] },
    ]);
    app().host.handleOperation('research.open', () => [200, { ok: true, subject: 'TCS', created: false }]);
    const advances = [];
    app().host.handleOperation('research.advance', (args) => new Promise((resolve) => advances.push({ args, resolve })));
    await page.getByRole('complementary', { name: 'Research list' }).getByText('3 shown', { exact: true }).waitFor();
    await assertAccessible(page, 'the dossier list');

    // The type control moves by arrows and comes back.
    await page.getByRole('tab', { name: 'Stocks' }).focus();
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.getByRole('tab', { name: 'IPOs' }).getAttribute('aria-selected'), 'true');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.getByRole('tab', { name: 'Stocks' }).getAttribute('aria-selected'), 'true');

    await page.getByRole('button', { name: 'New Research' }).focus();
    await page.keyboard.press('Enter');
    const field = page.getByRole('combobox', { name: 'Search listings' });
    await waitForFocus(field, 'the listing search');
    await page.keyboard.type('RE');
    await page.clock.runFor(300);
    await page.getByRole('option', { name: 'TCS on NSE, Tata Consultancy Services' }).waitFor();
    await assertAccessible(page, 'the picker');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.getByRole('option', { name: /^TCS on NSE/ }).getAttribute('aria-selected'), 'true');
    await page.keyboard.press('Enter');
    await shown.getByRole('heading', { name: 'TCS', level: 2 }).waitFor();

    const resume = shown.getByRole('button', { name: 'Resume' });
    await resume.focus();
    await page.keyboard.press('Enter');
    await waitUntil(() => advances.length === 1, 'an advance');
    await shown.getByText('Research in progress', { exact: true }).waitFor();
    await assertAccessible(page, 'a running dossier');
    await shown.getByRole('button', { name: 'Stop' }).focus();
    await page.keyboard.press('Enter');
    await shown.getByText('Research stopped', { exact: true }).waitFor();

    const restart = shown.getByRole('button', { name: 'Restart' });
    await restart.focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Restart TCS from stage 1?' });
    await dialog.waitFor();
    await assertAccessible(page, 'the restart dialog');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await restart.evaluate((element) => element === document.activeElement), true);

    const row = page.getByRole('complementary', { name: 'Research list' }).getByRole('button', { name: /^INFY\b/ });
    await row.focus();
    await page.keyboard.press('Shift+F10');
    const menu = page.getByRole('dialog', { name: 'Actions for INFY' });
    await menu.waitFor();
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    assert.equal(await row.evaluate((element) => element === document.activeElement), true);
    await page.keyboard.press('Shift+F10');
    await menu.getByRole('button', { name: 'Open dossier' }).focus();
    await page.keyboard.press('Enter');
    await shown.getByRole('heading', { name: 'INFY', level: 2 }).waitFor();
    await assertAccessible(page, 'a filed dossier');
  });
});
