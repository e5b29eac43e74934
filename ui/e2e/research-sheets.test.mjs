// The operator sheets in Chromium against the stand-in core: the macro sheet
// and the position calculators by keys alone with axe clean, and where the
// hub and the dossier workspace open each input sheet, refresh after it and
// take the focus back.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, coreCallsOf, isFocused, keepScreenshot, signedInBootstrap, standinSkip, waitUntil } from './support/app.mjs';
import { axeViolationsIn } from './support/axe.mjs';

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };
const PER_SUBJECT = { 'subject=TCS': 'tcs', 'subject=INFY': 'infy', 'detail=cursor&subject=TCS': 'cursor' };
const scenario = (answers = {}) => ({ default: { answers: { 'research.state': PER_SUBJECT, ...answers } } });

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const opCalls = (operation) => coreCallsOf(app().host, operation);

async function assertAccessible(page, what) {
  assert.deepEqual(await axeViolationsIn(page, ["[data-tab='research']", '.sheet-scrim']), [], `axe found serious problems on ${what}`);
}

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

async function openDossier(side, shown, subject) {
  await side.getByRole('button', { name: new RegExp(`^${subject}\\b`) }).click();
  await shown.getByRole('heading', { name: subject, level: 2 }).waitFor();
}

/** Presses Tab until the locator has the focus: the road a keyboard user takes. */
async function tabTo(page, locator, limit = 40) {
  for (let step = 0; step < limit; step += 1) {
    if (await isFocused(locator)) return;
    await page.keyboard.press('Tab');
  }
  assert.fail(`Tab never reached ${locator}`);
}

describe('the operator sheets', { skip: standinSkip }, () => {
  it('saves a macro sheet by keys alone: a non-number sends nothing, the later repo rate wins', async () => {
    const { page, side, shown } = await openResearch();
    await openDossier(side, shown, 'INFY');
    const macro = shown.getByRole('button', { name: 'Macro', exact: true });
    await macro.focus();
    await page.keyboard.press('Enter');
    const sheet = page.getByRole('dialog', { name: 'Macro sheet — INFY' });
    await sheet.waitFor();

    const save = sheet.getByRole('button', { name: 'Save sheet' });
    await tabTo(page, sheet.getByRole('textbox', { name: 'Value for repo_rate' }));
    await page.keyboard.type('abc');
    await tabTo(page, save);
    await page.keyboard.press('Enter');
    await sheet.getByRole('alert').filter({ hasText: 'repo_rate: "abc" is not a number.' }).waitFor();
    assert.equal(opCalls('research.macroSheet').length, 0);

    await sheet.getByRole('textbox', { name: 'Value for repo_rate' }).fill('6.5');
    await tabTo(page, sheet.getByRole('button', { name: 'Add driver' }));
    await page.keyboard.press('Enter');
    await tabTo(page, sheet.getByRole('textbox', { name: 'Value for repo_rate' }).nth(1));
    await page.keyboard.type('6.25');
    await tabTo(page, sheet.getByRole('textbox', { name: 'Source host (required)' }));
    await page.keyboard.type('rbi.org.in');
    await tabTo(page, sheet.getByRole('textbox', { name: 'Source label (required)' }));
    await page.keyboard.type('RBI Monetary Policy Statement, 2026-02-06');
    await tabTo(page, sheet.getByRole('textbox', { name: 'Paste the source text (required)' }));
    await page.keyboard.type('The policy repo rate was reduced by 25 basis points from 6.5 per cent to 6.25 per cent.');
    await assertAccessible(page, 'the macro sheet');
    await tabTo(page, save);
    await page.keyboard.press('Enter');

    await sheet.getByText('Set: cpi_yoy = 4.2 · repo_rate = 6.25', { exact: true }).waitFor();
    const body = opCalls('research.macroSheet')[0].body;
    assert.deepEqual(body.drivers, { repo_rate: 6.25 });
    assert.deepEqual([body.subject, body.source_host, body.source_label], ['INFY', 'rbi.org.in', 'RBI Monetary Policy Statement, 2026-02-06']);
    assert.match(body.as_of, /^\d{4}-\d{2}-\d{2}$/);
    await sheet.getByText('Satisfies the required-source gate for: valuation', { exact: true }).waitFor();
    await sheet.getByText('valuation: gsec_10y', { exact: true }).waitFor();
    await assertAccessible(page, 'the macro answer');
    await keepScreenshot(page, 'research-macro-sheet');

    // Closing the sheet gives the focus back and reads the dossier again.
    const reads = opCalls('research.state').length;
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    assert.equal(await isFocused(macro), true);
    await waitUntil(() => opCalls('research.state').length > reads, 'the workspace refresh');
  });

  it('computes by keys alone, lists an extra core op read-only and titles a 400 "Refused"', async () => {
    const { page, side } = await openResearch({
      'planning.catalog': 'extra-op',
      'planning.compute': { 'op=kelly_fraction': 'exponent-form', 'op=reconcile_size': 'refused' },
    });
    const sizing = side.getByRole('button', { name: 'Sizing' });
    await sizing.focus();
    await page.keyboard.press('Enter');
    const sheet = page.getByRole('dialog', { name: 'Position calculators' });
    await sheet.getByText('Arithmetic on the numbers you give; nothing here places an order.', { exact: true }).waitFor();
    await sheet.getByText('ALSO ON THE CORE — READ-ONLY HERE', { exact: true }).waitFor();
    await sheet.getByText('drawdown_recovery', { exact: true }).waitFor();
    const calculator = sheet.getByRole('combobox', { name: 'Calculator' });
    const offered = await calculator.locator('option').evaluateAll((options) => options.map((option) => option.value));
    assert.equal(offered.length, 11);
    assert.equal(offered.includes('drawdown_recovery'), false);
    assert.equal(await calculator.inputValue(), 'reconcile_size');
    await assertAccessible(page, 'the position calculators');

    const compute = sheet.getByRole('button', { name: 'Compute' });
    await tabTo(page, compute);
    await page.keyboard.press('Enter');
    const result = sheet.getByRole('region', { name: 'Calculator result' });
    await result.getByRole('heading', { name: 'Refused' }).waitFor();
    await result.getByText('Give the portfolio value to size a position.', { exact: true }).waitFor();
    assert.deepEqual(opCalls('planning.compute')[0].body, { op: 'reconcile_size', account: 100000, risk_pct: 1, entry: 100, stop: 92, bear_loss_pct: 35 });

    await tabTo(page, calculator);
    await calculator.selectOption('kelly_fraction');
    await tabTo(page, sheet.getByRole('textbox', { name: 'Win probability (0–1)' }));
    await page.keyboard.press('Control+a');
    await page.keyboard.type('0.6');
    await tabTo(page, compute);
    await page.keyboard.press('Enter');
    await result.getByRole('heading', { name: 'Result' }).waitFor();
    await result.getByText('1.2345e-05', { exact: true }).waitFor();
    await result.getByText('1.23457e+06', { exact: true }).waitFor();
    assert.deepEqual(opCalls('planning.compute')[1].body, { op: 'kelly_fraction', win_prob: 0.6, win_loss_ratio: 1.5 });
    await assertAccessible(page, 'a calculator result');
    await keepScreenshot(page, 'research-position-calculators');

    await tabTo(page, sheet.getByRole('button', { name: 'Done' }));
    await page.keyboard.press('Enter');
    await sheet.waitFor({ state: 'detached' });
    assert.equal(await isFocused(sizing), true);
  });
});

describe('where the input sheets open', { skip: standinSkip }, () => {
  it('opens the hub’s sheets from "Inputs" and "Sizing", reloading the pending count after "Inputs"', async () => {
    const { page, side } = await openResearch();
    const inputs = side.getByRole('button', { name: 'Research inputs, 2 pending' });
    assert.equal(await inputs.textContent(), 'Inputs (2)');
    const reads = opCalls('research.inputs').length;
    await inputs.focus();
    await page.keyboard.press('Enter');
    const all = page.getByRole('dialog', { name: 'Research inputs', exact: true });
    await all.waitFor();
    await page.keyboard.press('Escape');
    await all.waitFor({ state: 'detached' });
    assert.equal(await isFocused(inputs), true);
    await waitUntil(() => opCalls('research.inputs').length > reads, 'the pending count reload');
    assert.equal(opCalls('research.inputs').at(-1).query?.subject, undefined);

    const sizing = side.getByRole('button', { name: 'Sizing' });
    await sizing.click();
    await page.getByRole('dialog', { name: 'Position calculators' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Position calculators' }).waitFor({ state: 'detached' });
    assert.equal(await isFocused(sizing), true);
  });

  it('opens the dossier’s sheets from its buttons and keeps the open one in the workspace', async () => {
    const { page, side, shown } = await openResearch();
    await openDossier(side, shown, 'TCS');
    const sheets = [
      [shown.getByRole('button', { name: 'Supply evidence' }), 'Research inputs — TCS'],
      [shown.getByRole('button', { name: 'Supply data (2)' }), 'Research inputs — TCS'],
      [shown.getByRole('button', { name: 'Statements', exact: true }), 'Supply statements — TCS'],
      [shown.getByRole('button', { name: 'Macro', exact: true }), 'Macro sheet — TCS'],
    ];
    for (const [button, title] of sheets) {
      const reads = opCalls('research.state').length;
      await button.focus();
      await page.keyboard.press('Enter');
      const sheet = page.getByRole('dialog', { name: title });
      await sheet.waitFor();
      await assertAccessible(page, title);
      await page.keyboard.press('Escape');
      await sheet.waitFor({ state: 'detached' });
      assert.equal(await isFocused(button), true, `focus back on the opener of ${title}`);
      await waitUntil(() => opCalls('research.state').length > reads, `the refresh after ${title}`);
    }

    // The supply-data event (Ctrl+Alt+I) opens the evidence sheet of the shown dossier.
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('corvane:supply-data')));
    await page.getByRole('dialog', { name: 'Research inputs — TCS' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Research inputs — TCS' }).waitFor({ state: 'detached' });
  });
});
