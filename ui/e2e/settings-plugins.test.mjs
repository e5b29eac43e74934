// The Plugins pane in Chromium against the stand-in core, with the fake host
// answering the plugin, vault, gateway and file commands.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, argsOf, coreCallsOf, keepScreenshot, pageContents, standinSkip, waitUntil } from './support/app.mjs';
import { answerConnections, expectAccessible, menu, openPane as openSettingsPane } from './support/connections.mjs';

const app = appPerTest(answerConnections);
const openPane = (title, answers) => openSettingsPane(app(), title, answers);
const coreCalls = (op) => coreCallsOf(app().host, op);

describe('the plugins pane', { skip: standinSkip }, () => {
  it('counts installed plugins, sends a broker plugin to Connections and approves a tool', async () => {
    const { page } = await openPane('Plugins', { 'plugins.list': 'review' });
    const main = page.getByRole('main');
    await main.getByRole('tab', { name: 'Installed (4)' }).waitFor();
    await expectAccessible(page, 'the plugins marketplace');
    await keepScreenshot(page, 'settings-plugins');
    await main.getByRole('tab', { name: 'Installed (4)' }).click();
    await main.getByRole('group', { name: /^Kite quotes, / }).waitFor();
    await expectAccessible(page, 'the installed plugins');
    await main.getByRole('tab', { name: 'Marketplace' }).click();
    await main.getByRole('button', { name: 'Manage Kite quotes' }).click();
    const sheet = page.getByRole('dialog', { name: 'Kite quotes' });
    await sheet.getByRole('button', { name: 'Open broker connections' }).waitFor();
    assert.equal(await sheet.getByLabel('Kite quotes API key').count(), 0);
    await expectAccessible(page, 'the plugin sheet', '.sheet');
    await sheet.getByRole('button', { name: 'Approve 15 min' }).click();
    await waitUntil(() => app().host.callsOf('plugin_update').length === 1, 'the approval');
    assert.deepEqual(argsOf(app().host, 'plugin_update')[0], { id: 'kite-quotes', fields: { approve: 'kite_quote' } });
    await sheet.getByRole('button', { name: 'Open broker connections' }).click();
    await page.getByRole('heading', { level: 1, name: 'Connections' }).waitFor();
  });

  it('is driven by keys alone: the collection, the kind chips, the grid and the add-source sheet', async () => {
    const { page } = await openPane('Plugins');
    const main = page.getByRole('main');
    const marketplace = main.getByRole('tab', { name: 'Marketplace' });
    await marketplace.focus();
    await page.keyboard.press('ArrowRight');
    await main.getByRole('tab', { name: /^Installed/, selected: true }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent?.startsWith('Installed')), true);
    await page.keyboard.press('ArrowLeft');
    await main.getByRole('tab', { name: 'Marketplace', selected: true }).waitFor();
    const prices = main.getByRole('button', { name: 'Prices', exact: true });
    await prices.focus();
    await page.keyboard.press('Space');
    assert.equal(await prices.getAttribute('aria-pressed'), 'true');
    const manage = main.getByRole('button', { name: 'Manage NSE daily prices' });
    await manage.focus();
    await page.keyboard.press('Enter');
    const sheet = page.getByRole('dialog', { name: 'NSE daily prices' });
    await sheet.waitFor();
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    await main.getByRole('button', { name: 'All', exact: true }).focus();
    await page.keyboard.press('Enter');
    const add = main.getByRole('button', { name: 'Add yours…' });
    await add.focus();
    await page.keyboard.press('Enter');
    const addSheet = page.getByRole('dialog', { name: 'Add your financial source' });
    await addSheet.waitFor();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Escape');
    await addSheet.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Add yours…');
  });

  it('connects a keyed plugin and removes an installed one', async () => {
    const { page } = await openPane('Plugins');
    const main = page.getByRole('main');
    await main.getByRole('button', { name: 'Manage Fundamentals Pro (made-up)' }).click();
    const sheet = page.getByRole('dialog', { name: 'Fundamentals Pro (made-up)' });
    const save = sheet.getByRole('button', { name: 'Save key & check' });
    assert.equal(await save.isDisabled(), true);
    await sheet.getByLabel('Fundamentals Pro (made-up) API key').fill('SECRET-FP-KEY');
    await save.click();
    await waitUntil(() => app().host.callsOf('plugin_connect').length === 1, 'the connect');
    assert.deepEqual(argsOf(app().host, 'plugin_connect')[0], { id: 'fundamentals-pro', installed: true, key: 'SECRET-FP-KEY' });
    await waitUntil(async () => (await sheet.getByLabel('Fundamentals Pro (made-up) API key').inputValue()) === '', 'the cleared key');
    assert.equal((await pageContents(page)).includes('SECRET-FP-KEY'), false);
    await sheet.getByRole('button', { name: 'Done' }).click();

    await main.getByRole('tab', { name: /^Installed/ }).click();
    await menu(page, 'Fundamentals Pro (made-up)', 'Remove plugin');
    const confirm = page.getByRole('dialog', { name: 'Remove plugin Fundamentals Pro (made-up)?' });
    await confirm.getByText('Revokes this plugin and removes its saved API key. Sources already recorded in research stay available.', { exact: true }).waitFor();
    await confirm.getByRole('button', { name: 'Remove plugin' }).click();
    await waitUntil(() => app().host.callsOf('plugin_remove').length === 1, 'the removal');
    assert.deepEqual(argsOf(app().host, 'plugin_remove')[0], { id: 'fundamentals-pro', needsKey: true });
  });

  it('adds a source: the mapping is checked first, the budget clamps, MCP has no query key, then review and install', async () => {
    const { page } = await openPane('Plugins');
    const preview = { ok: true, manifest: { id: 'my-macro', name: 'My macro' }, confirmation: 'ok', hosts: ['api.example.com'], routes: [{ id: 'series', host: 'api.example.com', path: '/v1/series', method: 'GET', kind: 'macro' }], tools: ['macro_series'] };
    app().host.handle('plugin_preview', () => preview);
    await page.getByRole('button', { name: 'Add yours…' }).click();
    const sheet = page.getByRole('dialog', { name: 'Add your financial source' });
    await sheet.getByLabel('OpenAPI JSON or YAML').fill('openapi: 3.0.0');
    await sheet.getByRole('combobox', { name: 'Authentication' }).selectOption('query');
    await sheet.getByRole('radio', { name: 'Remote MCP · read-only' }).check();
    assert.equal(await sheet.getByRole('combobox', { name: 'Authentication' }).inputValue(), 'none');
    await sheet.getByRole('radio', { name: 'OpenAPI · GET' }).check();
    await sheet.getByRole('combobox', { name: 'Authentication' }).selectOption('header');
    await sheet.getByRole('textbox', { name: 'API key or token' }).fill('SECRET-PLUGIN-KEY');
    const budget = sheet.getByRole('textbox', { name: 'Daily budget' });
    await budget.fill('5000');
    assert.equal(await budget.inputValue(), '1000');
    await sheet.getByRole('button', { name: /^Response fields & request inputs/ }).click();
    await sheet.getByLabel('Response mapping').fill('{');
    await sheet.getByRole('button', { name: 'Preview connection' }).click();
    await sheet.getByRole('alert').filter({ hasText: /^The mapping or bindings are not valid JSON: / }).waitFor();
    assert.equal(app().host.callsOf('plugin_preview').length, 0);
    await expectAccessible(page, 'the add-source sheet', '.sheet');

    await sheet.getByLabel('Response mapping').fill('{"fields": {}}');
    await sheet.getByRole('button', { name: 'Preview connection' }).click();
    const review = page.getByRole('dialog', { name: 'Review your connection' });
    await review.getByText('GET /v1/series · series', { exact: true }).waitFor();
    await expectAccessible(page, 'the add-source review', '.sheet');
    await review.getByRole('button', { name: 'Confirm & connect' }).click();
    await waitUntil(() => app().host.callsOf('plugin_install').length === 1, 'the install');
    assert.deepEqual(argsOf(app().host, 'plugin_install')[0], { preview, key: 'SECRET-PLUGIN-KEY' });
    await page.getByRole('main').getByRole('tab', { name: /^Installed/, selected: true }).waitFor();
    assert.equal((await pageContents(page)).includes('SECRET-PLUGIN-KEY'), false);
    const events = argsOf(app().host, 'diagnostics_event').map((args) => JSON.stringify(args));
    assert.equal(events.some((event) => event.includes('SECRET-PLUGIN-KEY')), false);
  });

  it('reads Telegram exports: HTML exports, no screenshot count without recognition, vouching and a refusal', async () => {
    const { page } = await openPane('Plugins', { 'news.telegramState': 'html', 'news.telegramSet': 'refused' });
    const main = page.getByRole('main');
    await main.getByText('2 exports are in HTML — re-export as JSON.', { exact: true }).waitFor();
    assert.equal(await main.getByText(/screenshots? not read yet/).count(), 0);
    await main.getByRole('switch', { name: 'I vouch for this group' }).nth(1).click();
    const dialog = page.getByRole('dialog', { name: 'Vouch for Smallcap Chatter (made-up)?' });
    await expectAccessible(page, 'the vouch dialog', '.sheet');
    await dialog.getByRole('button', { name: 'Confirm' }).click();
    await main.getByRole('alert').filter({ hasText: 'Not saved: folder not found.' }).waitFor();
    assert.deepEqual(coreCalls('news.telegramSet')[0].body, { chats: [{ chat_id: '-1009876543210', vouched: true }] });
  });
});
