// The Connections pane in Chromium against the stand-in core, with the fake
// host answering the broker, Kite, vault, gateway and file commands. The
// Plugins pane is in settings-plugins.test.mjs.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, argsOf, coreCallsOf, keepScreenshot, pageContents, pauseClock, runForWhenAnswered, standinSkip, waitUntil } from './support/app.mjs';
import { answerConnections, expectAccessible, menu, openPane as openSettingsPane } from './support/connections.mjs';

const app = appPerTest(answerConnections);
const openPane = (title, answers) => openSettingsPane(app(), title, answers);
const coreCalls = (op) => coreCallsOf(app().host, op);

describe('the connections pane', { skip: standinSkip }, () => {
  it('lists the connections and searches brokers after the pause, paging by cursor', async () => {
    const { page } = await openPane('Connections', { 'brokers.search': 'paged' });
    const main = page.getByRole('main');
    await main.getByRole('group', { name: 'Zerodha, on' }).waitFor();
    await main.getByText('ZX•••34 · connected', { exact: true }).waitFor();
    await expectAccessible(page, 'the connections pane');
    await keepScreenshot(page, 'settings-connections');

    await main.getByRole('button', { name: 'Add a broker…' }).click();
    const dialog = page.getByRole('dialog', { name: 'Add a broker' });
    await dialog.getByRole('button', { name: 'Add Zerodha Kite' }).waitFor();
    await dialog.getByText('45 matches', { exact: true }).waitFor();
    const before = coreCalls('brokers.search').length;
    // The pause is timed on a paused clock: on a busy machine a running one
    // passes 150 ms before the check. The answer renders once it runs again.
    await pauseClock(page);
    await dialog.getByRole('searchbox', { name: 'Search brokers' }).fill('zer');
    await page.clock.runFor(150);
    assert.equal(coreCalls('brokers.search').length, before);
    await page.clock.runFor(50);
    await waitUntil(() => coreCalls('brokers.search').length === before + 1, 'one search after 200 ms');
    assert.equal(coreCalls('brokers.search').at(-1).query.q, 'zer');
    await page.clock.resume();
    await dialog.getByRole('button', { name: 'Next' }).click();
    await waitUntil(() => String(coreCalls('brokers.search').at(-1).query.cursor) === '20', 'the next page');
    await dialog.getByRole('button', { name: 'Previous' }).click();
    await waitUntil(() => dialog.getByRole('button', { name: 'Previous' }).isDisabled(), 'Previous disabled at 0');
    await expectAccessible(page, 'the broker search', '.sheet');
  });

  it('cancels a held browser login on Done and on Escape, and the late answer adds nothing', async () => {
    const { page } = await openPane('Connections');
    const held = app().host.hold('broker_auth_begin');
    const open = async () => {
      await page.getByRole('button', { name: 'Add a broker…' }).click();
      await page.getByRole('dialog', { name: 'Add a broker' }).getByRole('button', { name: 'Add Zerodha Kite' }).click();
      return page.getByRole('dialog', { name: 'Zerodha Kite' });
    };
    let sheet = await open();
    await sheet.getByRole('button', { name: 'Official source · kite.example.com' }).waitFor();
    assert.equal(coreCalls('brokers.create').length, 0);
    await expectAccessible(page, 'the broker setup sheet', '.sheet');
    await sheet.getByRole('textbox', { name: 'Expected broker account ID' }).fill('AB1234');
    await sheet.getByRole('button', { name: 'Open broker login' }).click();
    await waitUntil(() => app().host.callsOf('broker_auth_begin').length === 1, 'the login');
    assert.deepEqual(coreCalls('brokers.create')[0].body, { broker_id: 'zerodha', label: 'Zerodha Kite', connection_kind: 'api' });
    const first = argsOf(app().host, 'broker_auth_begin')[0];
    assert.equal(first.browser, true);
    assert.equal(first.expectedAccount, 'AB1234');
    await sheet.getByRole('button', { name: 'Done' }).first().click();
    await waitUntil(() => app().host.callsOf('broker_auth_cancel').length === 1, 'the cancel');
    assert.deepEqual(argsOf(app().host, 'broker_auth_cancel')[0], { requestId: first.requestId });

    sheet = await open();
    await sheet.getByRole('button', { name: 'Verify and save credentials' }).click();
    await waitUntil(() => app().host.callsOf('broker_auth_begin').length === 2, 'the second login');
    await page.keyboard.press('Escape');
    await waitUntil(() => app().host.callsOf('broker_auth_cancel').length === 2, 'the cancel on Escape');
    assert.deepEqual(argsOf(app().host, 'broker_auth_cancel')[1], { requestId: argsOf(app().host, 'broker_auth_begin')[1].requestId });
    held.release({ ok: true, cancelled: false, connection: null });
    await page.clock.runFor(2_000);
    assert.equal(coreCalls('brokers.sync').length, 0);
    assert.equal(await page.getByText(/^Account verified/).count(), 0);
  });

  it('finds a broker by keys alone, and Escape leaves its sheet cancelling the running login', async () => {
    const { page } = await openPane('Connections');
    const held = app().host.hold('broker_auth_begin');
    const add = page.getByRole('button', { name: 'Add a broker…' });
    await add.focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Add a broker' });
    await dialog.getByRole('button', { name: 'Add Zerodha Kite' }).waitFor();
    await dialog.getByRole('searchbox', { name: 'Search brokers' }).focus();
    await page.keyboard.type('zer');
    await page.clock.runFor(200);
    await waitUntil(() => coreCalls('brokers.search').some((args) => args.query.q === 'zer'), 'the search');
    await dialog.getByRole('button', { name: 'Add Zerodha Kite' }).waitFor();
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Add Zerodha Kite');
    await page.keyboard.press('Enter');
    const sheet = page.getByRole('dialog', { name: 'Zerodha Kite' });
    await sheet.getByRole('button', { name: 'Verify and save credentials' }).focus();
    await page.keyboard.press('Enter');
    await waitUntil(() => app().host.callsOf('broker_auth_begin').length === 1, 'the login');
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    await waitUntil(() => app().host.callsOf('broker_auth_cancel').length === 1, 'the cancel');
    held.release({ ok: true, connection: null });
    const focused = await page.evaluate(() => document.activeElement?.tagName ?? '');
    assert.notEqual(focused, 'BODY');
  });

  it('connects a broker by browser login and by token, syncs it and disconnects it', async () => {
    const { page } = await openPane('Connections');
    const verified = { connection_id: 'conn-zerodha-2', broker_id: 'zerodha', connection_kind: 'api', label: 'Zerodha Kite', account_display: 'ZX•••34', status: 'connected' };
    app().host.handle('broker_auth_begin', ({ connectionId }) => ({ ok: true, connection: { ...verified, connection_id: connectionId } }));
    await page.getByRole('button', { name: 'Add a broker…' }).click();
    await page.getByRole('dialog', { name: 'Add a broker' }).getByRole('button', { name: 'Add Zerodha Kite' }).click();
    const sheet = page.getByRole('dialog', { name: 'Zerodha Kite' });
    await sheet.getByRole('textbox', { name: 'Expected broker account ID' }).fill('ZX1234');
    await sheet.getByRole('button', { name: 'Open broker login' }).click();
    await sheet.getByText('Account verified. Synced 3 holdings.', { exact: true }).waitFor();
    assert.deepEqual(coreCalls('brokers.sync')[0].body, { connection_id: 'conn-zerodha-2', confirm_empty: false, resources: ['holdings'] });
    await sheet.getByRole('button', { name: 'Done' }).first().click();

    await menu(page, 'Zerodha', 'Manage…');
    const managed = page.getByRole('dialog', { name: 'Zerodha Kite' });
    await managed.getByText('CONNECTED', { exact: true }).waitFor();
    await managed.getByRole('button', { name: 'Verify and save credentials' }).click();
    await managed.getByText('Account verified. Synced 3 holdings.', { exact: true }).waitFor();
    assert.deepEqual(
      argsOf(app().host, 'broker_auth_begin').map((args) => [args.connectionId, args.browser, args.useSaved]),
      [['conn-zerodha-2', true, false], ['conn-zerodha-1', false, false]],
    );
    await managed.getByRole('group', { name: 'Sync holdings' }).getByRole('button', { name: 'Sync' }).click();
    await managed.getByText('Synced 3 holdings.', { exact: true }).waitFor();
    await managed.getByRole('group', { name: 'Disconnect account' }).getByRole('button', { name: 'Disconnect' }).click();
    await managed.getByText('Disconnected. Stored holdings and history were retained.', { exact: true }).waitFor();
    assert.deepEqual(argsOf(app().host, 'broker_disconnect'), [{ connectionId: 'conn-zerodha-1' }]);
  });

  it('says a verified account whose sync failed stays saved', async () => {
    const { page } = await openPane('Connections', { 'brokers.sync': 'expired' });
    app().host.handle('broker_auth_begin', () => ({ ok: true, connection: null }));
    await menu(page, 'Zerodha', 'Manage…');
    const sheet = page.getByRole('dialog', { name: 'Zerodha Kite' });
    await sheet.getByRole('button', { name: 'Reconnect' }).click();
    await sheet
      .getByRole('alert')
      .filter({ hasText: 'Account verified and saved, but holdings sync failed. The session has expired. Reconnect with a current broker token.' })
      .waitFor();
    assert.equal(argsOf(app().host, 'broker_auth_begin')[0].useSaved, true);
    await sheet.getByText('This account', { exact: true }).waitFor();
  });

  it('holds a legacy connection until it is confirmed', async () => {
    const { page } = await openPane('Connections', { 'brokers.connections': 'legacy' });
    app().host.handle('broker_auth_begin', () => ({ ok: true, cancelled: true }));
    await menu(page, 'Kite (earlier setup)', 'Manage…');
    const sheet = page.getByRole('dialog', { name: 'Zerodha Kite' });
    await sheet.getByRole('textbox', { name: 'Expected broker account ID' }).fill('AB1234');
    assert.equal(await sheet.getByRole('button', { name: 'Open broker login' }).isDisabled(), true);
    assert.equal(await sheet.getByRole('button', { name: 'Verify and save credentials' }).isDisabled(), true);
    await sheet.getByRole('checkbox', { name: 'This is the same Kite account as my existing holdings' }).check();
    await sheet.getByRole('button', { name: 'Verify and save credentials' }).click();
    await waitUntil(() => app().host.callsOf('broker_auth_begin').length === 1, 'the login');
    assert.equal(argsOf(app().host, 'broker_auth_begin')[0].confirmLegacy, true);
  });

  it('runs the Kite card: login gated on the secret, the switch, disconnect and the minute poll', async () => {
    const { page } = await openPane('Connections');
    const main = page.getByRole('main');
    await main.getByText('Key saved — not verified', { exact: true }).waitFor();
    await menu(page, 'Zerodha Kite', 'Update credentials…');
    const sheet = page.getByRole('dialog', { name: 'Connect Zerodha Kite' });
    await sheet.getByText('API secret · Not saved', { exact: true }).waitFor();
    await sheet.getByRole('textbox', { name: 'Expected Zerodha account ID' }).fill('AB1234');
    assert.equal(await sheet.getByRole('button', { name: 'Log in with Kite' }).isDisabled(), true);
    await sheet.getByRole('img', { name: 'Scope: READ-ONLY. Quotes, holdings, and reconciliation. Cannot place orders.' }).waitFor();
    await expectAccessible(page, 'the Kite sheet', '.sheet');
    await sheet.getByRole('button', { name: 'Cancel' }).click();

    await main.getByRole('switch', { name: 'Zerodha Kite on' }).click();
    await waitUntil(() => app().host.callsOf('secret_set_enabled').length === 2, 'both pauses');
    assert.deepEqual(argsOf(app().host, 'secret_set_enabled').map((args) => args.name), ['PORTFOLIO_KITE_API_KEY', 'PORTFOLIO_KITE_ACCESS_TOKEN']);

    app().host.handle('kite_status', () => ({ connected: true, fresh: false, cleanup_pending: false, pinned: true, expires_display: null }));
    const polls = app().host.callsOf('kite_status').length;
    await runForWhenAnswered(page, 60_000);
    await waitUntil(() => app().host.callsOf('kite_status').length > polls, 'the minute poll');

    await menu(page, 'Zerodha Kite', 'Disconnect');
    await page.getByRole('dialog', { name: 'Disconnect Zerodha Kite?' }).getByRole('button', { name: 'Disconnect' }).click();
    await main.getByText('Zerodha Kite disconnected.', { exact: true }).waitFor();
    assert.equal(app().host.callsOf('kite_disconnect').length, 1);
    assert.deepEqual(argsOf(app().host, 'secret_delete').map((args) => args.name), ['PORTFOLIO_KITE_API_KEY', 'ZERODHA_KITE_API_SECRET']);
  });

  it('imports a statement: an empty snapshot needs the clearing box, and a PDF is held for three minutes at most', async () => {
    const { page } = await openPane('Connections', {
      'brokers.search': 'importonly',
      'brokers.detail': 'importonly',
      'brokers.create': 'import',
      'brokers.connections': 'import',
      'brokers.importPreview': 'empty',
      'brokers.importCommit': 'empty',
    });
    app().host.handle('import_csv', () => ({ name: 'holdings.csv', text: 'symbol,exchange,isin,qty,avg_cost,currency\n' }));
    await page.getByRole('button', { name: 'Add a broker…' }).click();
    await page.getByRole('dialog', { name: 'Add a broker' }).getByRole('button', { name: 'Add Groww' }).click();
    const sheet = page.getByRole('dialog', { name: 'Groww' });
    await sheet.getByRole('button', { name: 'Choose CSV and preview…' }).click();
    await sheet.getByText('0 holdings · 0 with unknown cost', { exact: true }).waitFor();
    assert.equal(coreCalls('brokers.create')[0].body.connection_kind, 'import');
    const commit = sheet.getByRole('button', { name: 'Commit reviewed import' });
    assert.equal(await commit.isDisabled(), true);
    await expectAccessible(page, 'the statement preview', '.sheet');
    await sheet.getByRole('checkbox', { name: "Clear this account's previous holdings" }).check();
    await commit.click();
    await sheet.getByText('Imported 0 holdings.', { exact: true }).waitFor();

    const pdf = (size) => ({ name: 'statement.pdf', size, mime: 'application/pdf', content_b64: 'SECRET-PDF-BASE64' });
    app().host.handle('import_pdf', () => pdf(4_000_001));
    await sheet.getByRole('button', { name: 'Choose statement PDF…' }).click();
    await sheet.getByRole('alert').filter({ hasText: 'Choose a PDF of at most 4 MB.' }).waitFor();

    app().host.handle('import_pdf', () => pdf(4_000_000));
    await sheet.getByLabel('PDF password').fill('pw1');
    await sheet.getByRole('button', { name: 'Choose statement PDF…' }).click();
    await waitUntil(() => coreCalls('brokers.importPreview').length === 2, 'the statement preview');
    assert.equal(await sheet.getByLabel('PDF password').inputValue(), '');
    assert.deepEqual(coreCalls('brokers.importPreview')[1].body, { connection_id: 'conn-import-1', document_base64: 'SECRET-PDF-BASE64', password: 'pw1', custody_account: '' });
    const contents = await pageContents(page);
    assert.equal(contents.includes('SECRET-PDF-BASE64'), false);
    assert.equal(contents.includes('pw1'), false);
    const stored = await page.evaluate(() => JSON.stringify(localStorage));
    assert.equal(stored.includes('pw1'), false);
  });

  it('drops an unreviewed PDF after 180 s', async () => {
    const { page } = await openPane('Connections', {
      'brokers.search': 'importonly',
      'brokers.detail': 'importonly',
      'brokers.create': 'import',
      'brokers.connections': 'import',
      'brokers.importPreview': 'accounts',
    });
    app().host.handle('import_pdf', () => ({ name: 's.pdf', size: 1000, mime: 'application/pdf', content_b64: 'JVBER' }));
    await page.getByRole('button', { name: 'Add a broker…' }).click();
    await page.getByRole('dialog', { name: 'Add a broker' }).getByRole('button', { name: 'Add Groww' }).click();
    const sheet = page.getByRole('dialog', { name: 'Groww' });
    await sheet.getByRole('button', { name: 'Choose statement PDF…' }).click();
    await sheet.getByText('Select one custody account. Re-enter the PDF password if required.', { exact: true }).waitFor();
    await sheet.getByRole('group', { name: /^Account / }).first().waitFor();
    await page.clock.runFor(180_000);
    await sheet.getByText('Statement selection expired. Choose the PDF again.', { exact: true }).waitFor();
  });

  it('reviews manual books by revision and imports the chosen file ahead of pasted text', async () => {
    const { page } = await openPane('Connections');
    const main = page.getByRole('main');
    const review = main.getByRole('region', { name: 'Review manual books' });
    await review.getByText('Choose the manual book to keep', { exact: true }).waitFor();
    await review.getByRole('radio', { name: /^Zerodha · 2 holdings/ }).check();
    assert.equal(await review.getByRole('button', { name: 'Keep selected book' }).isDisabled(), false);
    app().host.handleOperation('portfolio.manualReview', () => [200, { ok: true, revision: 'r-2026-03-13-2', required: true, books: [{ id: 1, label: 'Zerodha', holdings: [] }, { id: 2, label: 'Manual (CSV)', holdings: [] }] }]);
    await review.getByRole('button', { name: 'Keep selected book' }).click();
    await review.getByRole('button', { name: 'Keep selected book', disabled: true }).waitFor();
    await keepScreenshot(page, 'settings-holdings-file');

    app().host.handleOperation('portfolio.manualReview', () => [200, { ok: true, revision: 'r3', required: false, books: [] }]);
    app().host.handle('import_csv', () => ({ name: 'mine.csv', text: 'symbol,exchange,qty,avg_cost,currency\nINFY,NSE,1,1500,INR\n' }));
    await menu(page, 'Manual (CSV)', 'Import CSV…');
    const dialog = page.getByRole('dialog', { name: 'Import holdings (CSV)' });
    await dialog.getByRole('textbox', { name: 'CSV text' }).fill('symbol\nPASTED\n');
    await dialog.getByRole('button', { name: 'Choose CSV file…' }).click();
    await dialog.getByText('PREVIEW', { exact: true }).waitFor();
    await expectAccessible(page, 'the holdings import', '.sheet');
    await dialog.getByRole('button', { name: 'Import', exact: true }).click();
    await waitUntil(() => coreCalls('portfolio.syncCsv').length === 1, 'the import');
    assert.deepEqual(coreCalls('portfolio.syncCsv')[0].body, { csv: 'symbol,exchange,qty,avg_cost,currency\nINFY,NSE,1,1500,INR\n', label: 'manual' });
  });

  it('saves and deletes a messaging channel, lists what the core reports beyond the table, and polls', async () => {
    const { page } = await openPane('Connections', { 'gateway.state': 'reported' });
    const main = page.getByRole('main');
    await main.getByRole('group', { name: 'Telegram, on' }).waitFor();
    await main.getByText('Reported by the core — not in this build', { exact: true }).waitFor();
    await main.getByText('whatsapp', { exact: true }).waitFor();
    await menu(page, 'Telegram', 'Edit tokens…');
    const sheet = page.getByRole('dialog', { name: 'Telegram' });
    await waitUntil(async () => (await sheet.getByLabel('Telegram Your user id').inputValue()) === '4242', 'the stored id');
    assert.equal(await sheet.getByLabel('Telegram Bot token').inputValue(), '');
    await expectAccessible(page, 'the channel sheet', '.sheet');
    const reloads = coreCalls('gateway.reload').length;
    await sheet.getByRole('button', { name: 'Save & connect' }).click();
    await main.getByText('Telegram saved — channels restarted.', { exact: true }).waitFor();
    assert.deepEqual(argsOf(app().host, 'secret_set_many')[0], { scope: 'gateway', values: { TELEGRAM_ENABLED: '1', TELEGRAM_OPERATOR_ID: '4242' } });
    assert.equal(coreCalls('gateway.reload').length, reloads + 1);

    await menu(page, 'Telegram', 'Edit tokens…');
    await waitUntil(async () => (await sheet.getByLabel('Telegram Your user id').inputValue()) === '4242', 'the stored id again');
    await sheet.getByLabel('Telegram Bot token').fill('SECRET-GW-TOKEN');
    await sheet.getByRole('button', { name: 'Save & connect' }).click();
    await sheet.waitFor({ state: 'detached' });
    assert.equal(argsOf(app().host, 'secret_set_many')[1].values.TELEGRAM_BOT_TOKEN, 'SECRET-GW-TOKEN');
    assert.equal((await pageContents(page)).includes('SECRET-GW-TOKEN'), false);
    assert.equal((await page.evaluate(() => JSON.stringify(localStorage))).includes('SECRET-GW-TOKEN'), false);
    assert.equal(argsOf(app().host, 'diagnostics_event').some((args) => JSON.stringify(args).includes('SECRET-GW-TOKEN')), false);

    await menu(page, 'Telegram', 'Delete');
    await page.getByRole('dialog', { name: 'Delete Telegram?' }).getByRole('button', { name: 'Delete' }).click();
    await main.getByText('Telegram deleted.', { exact: true }).waitFor();
    assert.deepEqual(argsOf(app().host, 'secret_delete').map((args) => args.name), ['TELEGRAM_ENABLED', 'TELEGRAM_BOT_TOKEN', 'TELEGRAM_OPERATOR_ID', 'TELEGRAM_QUIET_HOURS', 'TELEGRAM_NOTIFY_KINDS']);
    assert.equal(coreCalls('gateway.reload').length, reloads + 3);

    const polls = coreCalls('gateway.state').length;
    await runForWhenAnswered(page, 30_000);
    await waitUntil(() => coreCalls('gateway.state').length > polls, 'the 30 s poll');
  });
});
