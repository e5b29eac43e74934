// The Portfolio tab in Chromium against the stand-in core: the book per currency, a holding's pane, the row menu
// and the full chart with its hover read-out, and the activity list with its broker sync.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { appPerTest, coreCallsOf, signedInBootstrap, standinSkip, waitUntil } from './support/app.mjs';
import { axeViolations, unstyledControls } from './support/axe.mjs';

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const opCalls = (operation) => coreCallsOf(app().host, operation);

async function showPortfolio() {
  await app().useCore({ default: { answers: {} } });
  const window = await app().open({ storage: SET_UP });
  const { page } = window;
  await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await page.keyboard.press('Control+3');
  await page.getByRole('group', { name: 'Holdings ledger' }).waitFor();
  return window;
}

describe('the portfolio tab', { skip: standinSkip }, () => {
  it('opens a holding in its pane, and its full chart from the row menu with a hover read-out', async () => {
    const { page } = await showPortfolio();
    await page.getByText('INR equity value', { exact: true }).waitFor();
    await page.getByRole('button', { name: /^INFY, Infosys Ltd/ }).click();
    const pane = page.getByRole('complementary', { name: 'Holding' });
    await pane.getByText('Position', { exact: true }).waitFor();
    await pane.getByRole('img', { name: 'Price chart for INFY' }).waitFor();
    assert.deepEqual(await unstyledControls(page), [], 'the ledger and the holding pane');

    await page.getByRole('button', { name: /^INFY, Infosys Ltd/ }).click({ button: 'right' });
    const menu = page.getByRole('menu', { name: 'Actions for INFY' });
    assert.deepEqual(await menu.getByRole('menuitem').allTextContents(), ['Open INFY dossier', 'Price chart', 'Ask about this']);
    await menu.getByRole('menuitem', { name: 'Price chart' }).click();
    const sheet = page.getByRole('dialog', { name: 'INFY' });
    const chart = sheet.getByRole('img', { name: 'Price chart for INFY' });
    await chart.waitFor();
    assert.ok((await chart.locator('path[data-part=line]').count()) >= 1);
    const box = await chart.boundingBox();
    assert.ok(box);
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const tooltip = sheet.getByRole('tooltip');
    await tooltip.waitFor();
    assert.match(await tooltip.textContent(), /^\d\d [A-Z][a-z]{2} \d\d:\d\d[\d,]+\.\d\d$/);
    await page.mouse.move(box.x + box.width / 2, box.y + box.height + 120);
    await tooltip.waitFor({ state: 'detached' });
    assert.deepEqual(await axeViolations(page, '.sheet'), [], 'chart sheet');
    assert.deepEqual(await unstyledControls(page), [], 'chart sheet');
    await sheet.getByRole('button', { name: 'Close chart' }).click();
    await sheet.waitFor({ state: 'detached' });
    assert.ok(opCalls('market.chart').every((call) => call.query.benchmark === '1' && call.query.range === '1'));
  });

  it('lists the activity by trading date and syncs every broker venue but the manual book', async () => {
    const { page } = await showPortfolio();
    await page.getByRole('tab', { name: /Activity/ }).click();
    await waitUntil(() => opCalls('portfolio.activity').length >= 1, 'the first activity page');
    const screen = page.getByRole('main', { name: 'Portfolio' });
    await screen.getByRole('heading', { level: 2, name: 'Activity' }).waitFor();
    await screen.locator('.activity-row').first().waitFor();
    await screen.getByRole('button', { name: 'Sync' }).click();
    await waitUntil(() => opCalls('portfolio.activity').length >= 2, 'the reload after the sync');
    assert.ok(opCalls('portfolio.syncActivity').every((call) => call.body.venue !== 'manual'));
    assert.deepEqual(await axeViolations(page, '.activity-list'), [], 'activity list');
  });

  it('works by keys alone: row menu, the drawer with the side column hidden, and the import sheet', async () => {
    const { page } = await showPortfolio();
    const row = page.getByRole('button', { name: /^TCS, Tata Consultancy/ });
    await row.focus();
    await page.keyboard.press('Shift+F10');
    const menu = page.getByRole('menu', { name: 'Actions for TCS' });
    await menu.waitFor();
    assert.deepEqual(await axeViolations(page, '.popover'), [], 'row menu');
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    await waitUntil(async () => (await row.evaluate((node) => node === document.activeElement)) === true, 'focus back on the row');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+Alt+S');
    const drawer = page.getByRole('region', { name: 'Detail of TCS' });
    await drawer.waitFor();
    assert.deepEqual(await axeViolations(page, '.holdings-ledger'), [], 'ledger with the drawer');

    await page.getByRole('button', { name: 'Portfolio options' }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('menuitem', { name: 'Import CSV…' }).waitFor();
    await page.getByRole('menuitem', { name: 'Import CSV…' }).press('Enter');
    const sheet = page.getByRole('dialog', { name: 'Import holdings' });
    await sheet.getByRole('textbox', { name: 'CSV contents' }).waitFor();
    assert.equal(await sheet.getByRole('button', { name: 'Import' }).isDisabled(), true);
    assert.deepEqual(await axeViolations(page, '.sheet'), [], 'import sheet');
    await page.keyboard.press('Escape');
    await sheet.getByRole('textbox', { name: 'CSV contents' }).waitFor({ state: 'detached' });
  });
});
