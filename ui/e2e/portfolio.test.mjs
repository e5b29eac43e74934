// The Portfolio tab in Chromium against the stand-in core: the book of one currency and of several, a holding's pane, the row menu
// and the full chart with its hover read-out, and the activity list with its broker sync.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, coreCallsOf, signedInBootstrap, standinSkip, waitForFocus, waitUntil } from './support/app.mjs';
import { axeViolations, unstyledControls } from './support/axe.mjs';

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const opCalls = (operation) => coreCallsOf(app().host, operation);

async function showPortfolio(answers = {}) {
  await app().useCore({ default: { answers } });
  const window = await app().open({ storage: SET_UP });
  const { page } = window;
  await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await page.keyboard.press('Control+3');
  await page.getByRole('group', { name: 'Holdings ledger' }).waitFor();
  return window;
}

/** Each figure of the book band: size, label, value, delta and caption. */
const bookFigures = (page) =>
  page.getByRole('region', { name: 'Book' }).evaluate((band) =>
    [...band.querySelectorAll('.stat-block')].map((block) => {
      return [
        block.classList.contains('stat-hero') ? 'hero' : 'compact',
        block.querySelector('.stat-label')?.textContent,
        (block.querySelector('.stat-value-text .visually-hidden') ?? block.querySelector('.stat-value-text'))?.textContent,
        block.querySelector('.stat-delta [aria-hidden]')?.textContent ?? null,
        block.querySelector('.stat-caption')?.textContent ?? null,
      ];
    }),
  );
const NO_CONVERSION = 'Totals stay in their own currencies; no currency conversion is applied.';

describe('the portfolio tab', { skip: standinSkip }, () => {
  it('keeps several currencies apart, opens a holding in its pane, and its full chart from the row menu with a hover read-out', async () => {
    const { page } = await showPortfolio();
    await page.getByText('INR equity value', { exact: true }).waitFor();
    await page.getByText(NO_CONVERSION).waitFor();
    assert.deepEqual((await bookFigures(page)).map(([size, label]) => [size, label]), [
      ['compact', 'INR equity value'],
      ['compact', 'USD equity value'],
    ]);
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
    const charts = opCalls('market.chart');
    assert.ok(charts.length > 0 && charts.every((call) => call.query.benchmark === '1' && call.query.range === '1'), JSON.stringify(charts));
  });

  it('draws the book of one currency as a hero with its known cost and day move', async () => {
    const { page } = await showPortfolio({ 'portfolio.overview': 'one-currency' });
    await page.getByText('Known cost', { exact: true }).waitFor();
    assert.deepEqual(await bookFigures(page), [
      ['hero', 'INR equity value', '₹3,62,614.50', null, 'Cost basis covers 2 of 3 holdings; gain unavailable.'],
      ['compact', 'Known cost', '₹2,82,660.00', null, '2 of 3 holdings'],
      ['compact', 'Day move', '+₹1,150.72', '+0.3%', 'Against previous close'],
    ]);
    assert.equal(await page.getByText(NO_CONVERSION).count(), 0);
    const sizes = await page.getByRole('region', { name: 'Book' }).evaluate((band) => [...band.querySelectorAll('.stat-value')].map((node) => parseFloat(getComputedStyle(node).fontSize)));
    assert.ok(sizes[0] > sizes[1] && sizes[1] === sizes[2], `the hero figure stands out: ${sizes}`);
    assert.deepEqual(await axeViolations(page, '.book-band'), [], 'one-currency book band');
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
    // The stand-in's venues are zerodha and the manual book.
    assert.deepEqual(opCalls('portfolio.syncActivity').map((call) => call.body.venue), ['zerodha']);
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
    await waitForFocus(row, 'the row after the menu closed');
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
