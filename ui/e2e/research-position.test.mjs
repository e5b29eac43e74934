// The dossier rail's position card and core valuation, and the export sheet,
// in Chromium against the stand-in core: the figures and sentences read off
// INFY's holding, levels and filed range, the export with a failed delivery by
// keys alone, and axe on each.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, coreCallsOf, isFocused, keepScreenshot, signedInBootstrap, standinSkip, waitUntil } from './support/app.mjs';
import { axeViolationsIn } from './support/axe.mjs';

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };
const scenario = (answers = {}) => ({
  default: { answers: { 'research.state': { 'subject=INFY': 'infy' }, 'market.levels': { 'recent_days=200': '200-days' }, ...answers } },
});

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const opCalls = (operation) => coreCallsOf(app().host, operation);

/** axe on the research tab (the list with INFY selected under the pointer, and its dossier) and the open sheet. */
async function assertAccessible(page, what) {
  assert.deepEqual(await axeViolationsIn(page, ["[data-tab='research']", '.sheet-scrim']), [], `axe found serious problems on ${what}`);
}

async function openInfy(answers) {
  await app().useCore(scenario(answers));
  const { page } = await app().open({ storage: SET_UP });
  await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  await page.clock.install();
  await page.keyboard.press('Control+1');
  await page.getByRole('complementary', { name: 'Research list' }).getByRole('button', { name: /^INFY\b/ }).click();
  const shown = page.locator('.research-slot:not([hidden])');
  await shown.getByRole('heading', { name: 'INFY', level: 2 }).waitFor();
  return { page, shown, rail: shown.getByRole('complementary', { name: 'INFY rail' }) };
}

/** Presses Tab until the locator has the focus: the road a keyboard user takes. */
async function tabTo(page, locator, limit = 60) {
  for (let step = 0; step < limit; step += 1) {
    if (await isFocused(locator)) return;
    await page.keyboard.press('Tab');
  }
  assert.fail(`Tab never reached ${locator}`);
}

/** The text of the figure a term labels in a description list. */
const figure = (scope, term) => scope.locator('dt', { hasText: new RegExp(`^${term}$`) }).locator('xpath=following-sibling::dd[1]').textContent();

describe('position, valuation and export', { skip: standinSkip }, () => {
  it('reads INFY against its holding, its levels and its filed range, and lists the core valuation', async () => {
    const { page, rail } = await openInfy();
    const card = rail.getByRole('region', { name: 'Your position' });
    await card.getByText('last broker sync — nothing newer available', { exact: true }).waitFor();
    const sentence = "The price is 13.6% below the 52-week high, 27.1% above the low, sitting at 57% of the year's range, your entry at 15%.";
    await card.getByText(sentence, { exact: true }).waitFor();
    await waitUntil(() => opCalls('market.levels').length === 2, 'both level reads');
    assert.deepEqual(
      opCalls('market.levels').map((call) => call.query).sort((a, b) => a.recent_days.localeCompare(b.recent_days)),
      [
        { symbol: 'INFY', recent_days: '100', exchange: 'NSE' },
        { symbol: 'INFY', recent_days: '200', exchange: 'NSE' },
      ],
    );
    await card.locator('dd', { hasText: '₹1,842.00' }).waitFor();
    assert.deepEqual(
      await Promise.all(['Avg cost', 'Price', 'Qty', 'Unrealised', '52-week high', '52-week low', '100-day high', '200-day high'].map((term) => figure(card, term))),
      ['₹1,450.50', '₹1,718.40', '120.00', '+18.47%', '₹1,990.00', '₹1,352.00', '₹1,760.00', '₹1,842.00'],
    );
    await card.getByText('Extremes from closing prices only — the true intraday high is higher, over 252 days of bars from yahoo.', { exact: true }).waitFor();

    // The range filed by stage 6: bear 1,500, base 1,930, bull 2,300.
    assert.deepEqual([await figure(card, 'Dossier verdict'), await figure(card, 'Upside to base')], ['Fair', '+12.3%']);
    await card.getByText('At ₹1,718.40 the price sits between bear and base — under its base case, with +12.3% to base.', { exact: true }).waitFor();
    await card.getByText('You bought at ₹1,450.50 — below the bear case.', { exact: true }).waitFor();
    const left = (selector) => card.locator(selector).evaluate((element) => element.style.left);
    assert.deepEqual([await left('.range-bar-base'), await left('.range-bar-price'), await left('.range-bar-entry')], ['53.75%', '27.3%', '0%']);
    assert.deepEqual(await card.locator('.range-bar-key').allTextContents(), ['bear ₹1,500.00', 'base ₹1,930.00', 'bull ₹2,300.00', 'price ₹1,718.40', 'entry ₹1,450.50']);

    const valuation = rail.getByRole('region', { name: 'Core valuation' });
    const blocks = valuation.getByRole('list', { name: 'Valuation blocks' }).getByRole('listitem');
    await blocks.first().waitFor();
    assert.deepEqual(await blocks.locator('.valuation-block-name').allTextContents(), ['dcf', 'epv', 'pe band']);
    await valuation.getByText('1,450.00 – 1,820.00 – 2,250.00', { exact: true }).waitFor();
    await valuation.getByText('Maintenance capex is missing.', { exact: true }).waitFor();
    await valuation.getByText('needs: maintenance_capex', { exact: true }).waitFor();
    assert.deepEqual(opCalls('research.valuation').map((call) => call.query), [{ subject: 'INFY' }]);
    await keepScreenshot(page, 'research-position');
    await assertAccessible(page, 'the position card and the core valuation');

    // Both disclosures fold and open again from the keyboard.
    for (const name of ['Position and price context', 'Valuation calculations']) {
      const toggle = rail.getByRole('button', { name });
      await tabTo(page, toggle);
      await page.keyboard.press('Enter');
      assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
      await page.keyboard.press('Space');
      assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
    }
    await card.getByText(sentence, { exact: true }).waitFor();
  });

  it('exports by keys alone, says the delivery failed and offers a re-export', async () => {
    const { page, shown } = await openInfy({ 'research.report': 'delivery-failed' });
    const exportButton = shown.getByRole('button', { name: 'Export', exact: true });
    await tabTo(page, exportButton);
    await page.keyboard.press('Enter');
    const sheet = page.getByRole('dialog', { name: 'Export INFY' });
    await sheet.getByText('The PDF is written to the data directory only — nothing leaves this computer.', { exact: true }).waitFor();
    await assertAccessible(page, 'the export sheet');

    const deliver = sheet.getByRole('switch', { name: 'Deliver via Telegram' });
    await tabTo(page, deliver);
    await page.keyboard.press('Space');
    assert.equal(await deliver.getAttribute('aria-checked'), 'true');
    await sheet.getByText('The gateway pushes the PDF to your Telegram chat.', { exact: true }).waitFor();
    await tabTo(page, sheet.getByRole('button', { name: 'Build PDF' }));
    await page.keyboard.press('Enter');

    await sheet.getByText('Delivery failed: unknown', { exact: true }).waitFor();
    for (const text of ['INFY.pdf', '/home/user/.local/share/corvane/reports/INFY.pdf', '277 KB', '14p']) await sheet.getByText(text, { exact: true }).waitFor();
    await sheet.getByRole('button', { name: 'Re-export' }).waitFor();
    assert.deepEqual(opCalls('research.report').map((call) => call.body), [{ subject: 'INFY', deliver: true }]);
    assert.equal(await sheet.evaluate((element) => element.contains(document.activeElement)), true);
    await keepScreenshot(page, 'research-export');
    await assertAccessible(page, 'the export sheet after an export');

    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    assert.equal(await isFocused(exportButton), true);
  });
});
