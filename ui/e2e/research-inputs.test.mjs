// The operator-supplied data sheets of a dossier in Chromium against the
// stand-in core: answering evidence requests with a file and a typed value,
// and previewing and writing statements, by keys where the user would, with
// axe on every sheet and form they pass.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, coreCallsOf, isFocused, keepScreenshot, signedInBootstrap, standinSkip, waitUntil } from './support/app.mjs';
import { axeViolationsIn } from './support/axe.mjs';

// Monday 2 March 2026, 10:00 in India: 23:30 the evening before in New York, the browser's zone.
const NOW = new Date('2026-03-02T04:30:00Z');
const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };
const PER_SUBJECT = {
  'subject=TCS': 'tcs',
  'subject=INFY': 'infy',
  'subject=YESBANK': 'invalidated',
  'subject=HDFCBANK': 'hdfcbank',
  'detail=cursor&subject=TCS': 'cursor',
};
const BOM = Buffer.from([0xef, 0xbb, 0xbf]);

// A file over the upload budget, handed to the chooser by its path: sent as
// bytes it crosses the DevTools pipe as 6.7 MB of base64, which a loaded
// machine cannot always do within the chooser's time.
const LARGE_DIR = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-ui-inputs-'));
const LARGE_CSV = path.join(LARGE_DIR, 'prices.csv');
fs.writeFileSync(LARGE_CSV, Buffer.alloc(5_000_001, 0x41));
after(() => fs.rmSync(LARGE_DIR, { recursive: true, force: true }));

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const opCalls = (operation) => coreCallsOf(app().host, operation);

async function assertAccessible(page, what) {
  assert.deepEqual(await axeViolationsIn(page, ["[data-tab='research']", '.sheet-scrim']), [], `axe found serious problems on ${what}`);
}

/** The research tab with INFY's filed dossier shown, the clock at NOW. */
async function openInfy(answers = {}) {
  await app().useCore({ default: { answers: { 'research.state': PER_SUBJECT, ...answers } } });
  const { page } = await app().open({ storage: SET_UP });
  await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  await page.clock.install({ time: NOW });
  await page.keyboard.press('Control+1');
  const row = page.getByRole('complementary', { name: 'Research list' }).getByRole('button', { name: /^INFY\b/ });
  await row.click();
  const shown = page.locator('.research-slot:not([hidden])');
  await shown.getByRole('heading', { name: 'INFY', level: 2 }).waitFor();
  // The title shows while the dossier loads; Ctrl+Alt+I answers once it has.
  await shown.getByRole('button', { name: /^Supply data/ }).waitFor();
  return { page, shown, row };
}

/** Picks a file through the chooser that "Choose file…" opens, by Enter. */
async function chooseFile(page, form, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), form.getByRole('button', { name: 'Choose file…' }).press('Enter')]);
  await chooser.setFiles(file);
}

describe('research inputs', { skip: standinSkip }, () => {
  it('answers an evidence request with a file: checks first, a refusal keeps the form, the receipt after', async () => {
    const { page, row } = await openInfy({
      'research.inputs': { 'subject=INFY': 'two' },
      'research.inputSubmit': { 'mode=upload': ['as-of-required', 'default'] },
    });
    await page.keyboard.press('Control+Alt+KeyI');
    const sheet = page.getByRole('dialog', { name: 'Research inputs — INFY' });
    const cards = sheet.getByRole('list', { name: 'Evidence requests' }).getByRole('listitem');
    await cards.first().waitFor();
    assert.equal(await cards.count(), 2);
    // The sheet reads its subject's requests; the research list beside it may reread everyone's meanwhile.
    assert.deepEqual(opCalls('research.inputs').filter((call) => call.query?.subject !== undefined).at(-1).query, { subject: 'INFY' });
    await sheet.getByText('accepts: csv · pdf', { exact: true }).waitFor();
    await assertAccessible(page, 'the evidence sheet');

    // By keys: Answer opens the form on its first control, the source choice.
    const card = cards.filter({ hasText: 'Upload the daily closing prices for the last year.' });
    await card.getByRole('button', { name: 'Answer' }).focus();
    await page.keyboard.press('Enter');
    const form = card.getByRole('form', { name: 'Answer' });
    assert.equal(await isFocused(form.getByRole('tab', { name: 'Paste text' })), true);
    await page.keyboard.press('ArrowRight');
    assert.equal(await form.getByRole('tab', { name: 'Choose file' }).getAttribute('aria-selected'), 'true');
    assert.equal(await form.getByLabel('As of (required)').inputValue(), '2026-03-01T23:30');

    await chooseFile(page, form, { name: 'scan.PDF', mimeType: 'application/pdf', buffer: Buffer.from('hello') });
    await form.getByText('This claims to be a PDF but does not carry a PDF signature.', { exact: true }).waitFor();
    await chooseFile(page, form, LARGE_CSV);
    await form.getByText('The file is 5.0 MB — the upload budget is about 5 MB.', { exact: true }).waitFor();
    const csv = Buffer.concat([BOM, Buffer.from('date,close\n2026-02-27,1520.5\n')]);
    await chooseFile(page, form, { name: 'infy-prices.csv', mimeType: 'text/csv', buffer: csv });
    await form.getByText('infy-prices.csv', { exact: true }).waitFor();
    await form.getByText('32 B', { exact: true }).waitFor();
    assert.equal(opCalls('research.inputSubmit').length, 0);

    await form.getByLabel('Source label (required)').fill('NSE closing prices, Feb 2026');
    await assertAccessible(page, 'the evidence form');
    await keepScreenshot(page, 'research-inputs-form');
    await form.getByRole('button', { name: 'Submit document' }).click();
    await form.getByText('A timestamp is required — a value without one is never accepted.', { exact: true }).waitFor();
    assert.deepEqual(opCalls('research.inputSubmit')[0].body, {
      input_id: 'infy-prices',
      mode: 'upload',
      content_base64: csv.toString('base64'),
      filename: 'infy-prices.csv',
      as_of: '2026-03-01T23:30:00-05:00',
      source_label: 'NSE closing prices, Feb 2026',
    });
    // The refusal kept the form and the file.
    await form.getByText('infy-prices.csv', { exact: true }).waitFor();

    const reads = opCalls('research.inputs').length;
    await form.getByRole('button', { name: 'Submit document' }).click();
    const receipt = sheet.getByRole('status').filter({ hasText: 'Saved — receipt 17 is kind=user_supplied forever.' });
    await receipt.waitFor();
    assert.equal(await isFocused(receipt), true);
    await form.waitFor({ state: 'detached' });
    await waitUntil(() => opCalls('research.inputs').length > reads, 'the requests reloaded');
    await assertAccessible(page, 'the receipt');

    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    assert.equal(await isFocused(row), true);
  });

  it('lists every subject\'s requests from the hub, each card naming its subject', async () => {
    await app().useCore({ default: { answers: { 'research.state': PER_SUBJECT } } });
    const { page } = await app().open({ storage: SET_UP });
    await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
    await page.keyboard.press('Control+1');
    const open = page.getByRole('button', { name: 'Research inputs, 2 pending' });
    await open.focus();
    await page.keyboard.press('Enter');
    const sheet = page.getByRole('dialog', { name: 'Research inputs', exact: true });
    const cards = sheet.getByRole('list', { name: 'Evidence requests' }).getByRole('listitem');
    await cards.first().waitFor();
    assert.deepEqual(await cards.evaluateAll((items) => items.map((item) => item.querySelector('.evidence-subject')?.textContent)), ['TCS', 'TCS']);
    assert.equal(await sheet.getByText(/^Requested evidence: /).count(), 0);
    await assertAccessible(page, 'the hub\'s evidence sheet');
    await sheet.getByRole('button', { name: 'Done' }).focus();
    await page.keyboard.press('Enter');
    await sheet.waitFor({ state: 'detached' });
    assert.equal(await isFocused(open), true);
  });

  it('answers a typed value by keys alone, and skips a request', async () => {
    const { page } = await openInfy({ 'research.inputs': { 'subject=INFY': 'two' } });
    await page.keyboard.press('Control+Alt+KeyI');
    const sheet = page.getByRole('dialog', { name: 'Research inputs — INFY' });
    const card = sheet.getByRole('listitem').filter({ hasText: 'Share of promoter holding pledged (%)' });
    await card.getByRole('button', { name: 'Answer' }).focus();
    await page.keyboard.press('Enter');
    const value = card.getByRole('textbox', { name: 'Value', exact: true });
    assert.equal(await isFocused(value), true);
    // Cancel gives the focus back to Answer.
    await card.getByRole('button', { name: 'Cancel' }).focus();
    await page.keyboard.press('Enter');
    assert.equal(await isFocused(card.getByRole('button', { name: 'Answer' })), true);
    await page.keyboard.press('Enter');

    await page.keyboard.type('1,234.5');
    await page.keyboard.press('Enter');
    await card.getByText('A source label is required — name the document or page the figure comes from.', { exact: true }).waitFor();
    await page.keyboard.press('Tab');
    await page.keyboard.type('Shareholding pattern, Dec 2025');
    await page.keyboard.press('Enter');
    await sheet.getByText('Saved — receipt 17 is kind=user_supplied forever.', { exact: true }).waitFor();
    assert.deepEqual(opCalls('research.inputSubmit').map((args) => args.body), [
      { input_id: 41, mode: 'value', value: 1234.5, as_of: '2026-03-01T23:30:00-05:00', source_label: 'Shareholding pattern, Dec 2025' },
    ]);

    await sheet.getByRole('listitem').filter({ hasText: 'Upload the daily closing prices' }).getByRole('button', { name: 'Skip' }).click();
    await waitUntil(() => opCalls('research.inputSubmit').length === 2, 'the skip');
    assert.deepEqual(opCalls('research.inputSubmit')[1].body, { input_id: 'infy-prices', mode: 'skip' });
    await sheet.getByRole('button', { name: 'Done' }).click();
    await sheet.waitFor({ state: 'detached' });
  });

  it('previews and writes statements: Write reads only the text previewed', async () => {
    const { page, shown } = await openInfy();
    const open = shown.getByRole('button', { name: 'Statements' });
    await open.focus();
    await page.keyboard.press('Enter');
    const sheet = page.getByRole('dialog', { name: 'Supply statements — INFY' });
    const csvField = sheet.getByRole('textbox', { name: 'Statements (CSV)' });
    assert.equal(await isFocused(csvField), true);
    const preview = sheet.getByRole('button', { name: 'Preview' });
    const write = sheet.getByRole('button', { name: 'Write' });
    assert.deepEqual([await preview.isDisabled(), await write.isDisabled()], [true, true]);
    assert.equal(await write.getAttribute('title'), 'Preview the current text first — the write button reads the parse you have seen, not one you have not.');

    await page.keyboard.type('period,statement,totalRevenue\nFY25,income,1536700');
    await page.keyboard.press('Tab');
    await page.keyboard.type('FY25 annual report, standalone P&L, page 112');
    await preview.click();
    await sheet.getByRole('heading', { name: 'Preview — nothing has been written yet' }).waitFor();
    await sheet.getByText('FY25  →  2025-03-31', { exact: true }).waitFor();
    assert.equal(await write.isDisabled(), false);
    assert.equal(await sheet.getByRole('checkbox', { name: 'Overwrite the stored figures with mine' }).count(), 0);
    await assertAccessible(page, 'the statements preview');

    // One more character: the preview no longer matches, and Write waits for another.
    await csvField.press('End');
    await csvField.press('0');
    assert.equal(await write.isDisabled(), true);
    assert.equal(await sheet.getByRole('heading', { name: 'Preview — nothing has been written yet' }).count(), 0);
    await preview.click();
    await sheet.getByRole('heading', { name: 'Preview — nothing has been written yet' }).waitFor();

    const reads = opCalls('research.state').filter((args) => args.query?.subject === 'INFY').length;
    await write.click();
    await sheet.getByText('Wrote 46 figure(s).', { exact: true }).waitFor();
    await sheet.getByText('dcf · pe_band', { exact: true }).waitFor();
    await sheet.getByText('epv: maintenance_capex', { exact: true }).waitFor();
    const bodies = opCalls('fundamentals.statements').map((args) => args.body);
    const sent = {
      csv: 'period,statement,totalRevenue\nFY25,income,15367000',
      symbol: 'INFY',
      exchange: '',
      source_label: 'FY25 annual report, standalone P&L, page 112',
      currency: 'INR',
      overwrite: false,
    };
    assert.deepEqual(bodies.slice(1), [{ ...sent, dry_run: true }, { ...sent, dry_run: false }]);
    await waitUntil(() => opCalls('research.state').filter((args) => args.query?.subject === 'INFY').length > reads, 'the dossier refreshed');

    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    assert.equal(await isFocused(open), true);
  });

  it('offers the overwrite for figures that disagree with the stored ones', async () => {
    const { page, shown } = await openInfy({ 'fundamentals.statements': 'conflicts' });
    await shown.getByRole('button', { name: 'Statements' }).click();
    const sheet = page.getByRole('dialog', { name: 'Supply statements — INFY' });
    await sheet.getByRole('textbox', { name: 'Statements (CSV)' }).fill('period,statement,totalRevenue\n2024-03-31,income,900000');
    await sheet.getByRole('textbox', { name: 'Source label (required)' }).fill('FY24 annual report, page 112');
    await sheet.getByRole('textbox', { name: 'Exchange (optional)' }).fill(' NSE ');
    await sheet.getByRole('button', { name: 'Preview' }).click();
    await sheet.getByRole('heading', { name: '1 figure(s) disagree with a stored vendor value' }).waitFor();
    await sheet.getByText('2024-03-31 · income · totalRevenue — yours 900000 vs fundamentals-pro 899512.25', { exact: true }).waitFor();
    const overwrite = sheet.getByRole('checkbox', { name: 'Overwrite the stored figures with mine' });
    await overwrite.focus();
    await page.keyboard.press('Space');
    assert.equal(await overwrite.isChecked(), true);
    await assertAccessible(page, 'the statements conflicts');
    await keepScreenshot(page, 'research-statements-conflicts');
    await sheet.getByRole('button', { name: 'Write' }).click();
    await sheet.getByText('Wrote 3 figure(s). 1 skipped as conflicts.', { exact: true }).waitFor();
    const last = opCalls('fundamentals.statements').at(-1).body;
    assert.deepEqual([last.dry_run, last.overwrite, last.exchange], [false, true, 'NSE']);
  });
});
