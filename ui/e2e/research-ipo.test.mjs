// IPO research in Chromium against the stand-in core: discovering and opening
// an offering, its analysis run over chat turns, the restated financials with
// the lifecycle and period comparisons, and the same road by keys alone with
// axe on the side column, the workspace and the restart dialog.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, argsOf, coreCallsOf, isFocused, keepScreenshot, pauseInstalledClock, signedInBootstrap, standinSkip, waitForCall, waitUntil } from './support/app.mjs';
import { axeViolationsIn } from './support/axe.mjs';
import { CoreError } from './support/core-request.mjs';

// Monday 2 March 2026, 10:00 in India: 23:30 the evening before in New York, the browser's zone.
const NOW = new Date('2026-03-02T04:30:00Z');
const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };
const ACME = 'Acme Renewables Ltd (made-up)';
const NSE_RECORD = 'https://www.nseindia.com/market-data/issue-information?symbol=ACMERENEW&series=EQ';
const INSTRUCTION = `Continue the IPO research dossier for ${ACME} (offering_id ipo-acme) from its current stage. Open it first if it does not exist yet. Do not start over.`;

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const opCalls = (operation) => coreCallsOf(app().host, operation);

const busy = () => new CoreError('busy', 'Corvane is still processing the previous request. Retry shortly.', 503);

/** Holds every request of an operation until the test answers it, itself or through the stand-in. */
function opQueue(operation) {
  const pending = [];
  app().host.handleOperation(operation, (args, core) => new Promise((resolve, reject) => pending.push({ args, core, resolve, reject })));
  return {
    async next(what = operation) {
      await waitUntil(() => pending.length > 0, `a ${what} request`);
      return pending.shift();
    },
  };
}

async function assertAccessible(page, what) {
  assert.deepEqual(await axeViolationsIn(page, ["[data-tab='research']", '.sheet-scrim']), [], `axe found serious problems on ${what}`);
}

const oneLine = (text) => text.replace(/\s+/g, ' ').trim();

/** The research tab on IPOs, the clock at NOW; a dialog the page opens is recorded. */
async function openIpos(answers = {}) {
  await app().useCore({ default: { answers } });
  const { page } = await app().open({ storage: SET_UP });
  const dialogs = [];
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    void dialog.dismiss();
  });
  await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  await page.clock.install({ time: NOW });
  await page.keyboard.press('Control+1');
  await page.getByRole('tab', { name: 'IPOs' }).click();
  const side = page.getByRole('complementary', { name: 'Research list' });
  await side.getByRole('heading', { name: 'Find an IPO' }).waitFor();
  return { page, side, dialogs, shown: page.locator('.research-slot:not([hidden])') };
}

/** Opens the saved offering from the side column. */
async function openSaved(side, shown) {
  await side.getByRole('button', { name: new RegExp(`^${ACME.replace(/[()]/g, '\\$&')}`) }).click();
  await shown.getByRole('heading', { name: ACME, level: 2 }).waitFor();
}

describe('IPO research', { skip: standinSkip }, () => {
  it('discovers an offering, opens its official record and its workspace', async () => {
    const { side, shown } = await openIpos({ 'ipo.discover': 'unflagged-subdomain' });
    // The exchange's registry time in this computer's zone: midnight UTC on 13 March is 20:00 daylight time in New York.
    await side.getByText('NSE · 20:00', { exact: true }).waitFor();

    await side.getByRole('searchbox', { name: 'Search IPOs' }).fill('  Acme ');
    await side.getByRole('button', { name: 'Discover' }).click();
    await side.getByRole('heading', { name: 'Discovery results' }).waitFor();
    assert.deepEqual(opCalls('ipo.discover')[0].body, { query: 'Acme' });
    const row = side.locator('.ipo-results li').filter({ hasText: ACME });
    // No verified flag, but the record lies on the exchange's own site.
    await row.getByText('Official record', { exact: true }).first().waitFor();
    for (const line of ['MAINBOARD · NSE/BSE · Open', '₹210–₹222', 'Issue 2026-03-12 → 2026-03-16 · Listing 2026-03-19', 'CIN U40106MH2019PLC000001', 'exact name · symbol']) {
      await row.getByText(line, { exact: true }).waitFor();
    }
    await side.getByText('Registry as of 2026-03-02T09:15:00+05:30', { exact: true }).waitFor();
    await side.getByText('Unavailable sources: chittorgarh', { exact: true }).waitFor();

    const link = row.getByRole('link', { name: 'Official record' });
    assert.equal(await link.getAttribute('href'), null);
    assert.equal(await link.getAttribute('title'), NSE_RECORD);
    await link.click();
    await waitForCall(app().host, 'open_external');
    assert.deepEqual(argsOf(app().host, 'open_external'), [{ url: NSE_RECORD }]);

    await row.getByRole('button', { name: 'Open' }).click();
    await shown.getByRole('heading', { name: ACME, level: 2 }).waitFor();
    assert.deepEqual(opCalls('ipo.open')[0].body, {
      query: ACME,
      candidate: {
        name: ACME,
        exchange_segment: 'NSE, BSE',
        match_reasons: ['exact name', 'symbol'],
        offering_id: 'ipo-acme',
        cin: 'U40106MH2019PLC000001',
        issue_type: 'mainboard',
        lifecycle: 'open',
        open_date: '2026-03-12',
        close_date: '2026-03-16',
        listing_date: '2026-03-19',
        official_url: NSE_RECORD,
        latest_official_document: 'RHP dated 2026-03-05',
        verified: true,
      },
    });
    const terms = shown.getByRole('region', { name: 'Offer terms & timeline' });
    assert.equal(await terms.locator('dt', { hasText: 'PRICE BAND' }).locator('xpath=following-sibling::dd').innerText(), '₹210.00–₹222.00');
    assert.equal(await terms.locator('dt', { hasText: 'LISTING' }).locator('xpath=following-sibling::dd').innerText(), '2026-03-19');
    await shown.getByText('Research-only analysis. It does not provide a Subscribe/Skip instruction or place an order.', { exact: true }).waitFor();
    await keepScreenshot(shown.page(), 'ipo-workspace');
  });

  it('runs the analysis over chat turns, waits out a busy core and ends when the cursor stays', async () => {
    const { page, side, shown } = await openIpos({ 'ipo.state': 'cursor-stuck' });
    await openSaved(side, shown);
    const turns = opQueue('chat.send');
    await shown.getByRole('button', { name: 'Run Analysis' }).click();

    const first = await turns.next();
    assert.deepEqual(first.args.body, { message: INSTRUCTION, session_id: 'default' });
    await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: `Researching ${ACME}` }).waitFor();
    // The tray mirror names the offering too, not its id.
    await waitUntil(
      () => argsOf(app().host, 'tray_mirror_set').some((args) => args.snapshot.research?.subject === ACME),
      'the tray mirror of the run',
    );
    // The 20 s are the clock's alone: a running one adds what a loaded machine takes meanwhile.
    await pauseInstalledClock(page);
    first.reject(busy());
    await shown.getByText('Waiting for the current model turn', { exact: true }).waitFor();
    await page.clock.runFor(19_000);
    assert.equal(opCalls('chat.send').length, 1);
    await page.clock.runFor(1_000);
    // The browser's clock serves the file's later tests too.
    await page.clock.resume();
    const second = await turns.next('second turn');
    await shown.getByText(`Stage 3 of 9 — Offer & proceeds · turn 1`, { exact: true }).waitFor();
    await shown.getByRole('list', { name: '2 of 9 IPO stages complete, 0 filed with gaps, running at Offer' }).waitFor();
    await shown.getByText('2 / 9 filed', { exact: true }).waitFor();
    second.resolve(second.core());

    // The cursor did not move: the run ends after this one turn, without an error.
    await shown.getByRole('button', { name: 'Run Analysis' }).waitFor();
    assert.equal(opCalls('chat.send').length, 2);
    assert.equal(await shown.getByRole('alert').count(), 0);
    await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  });

  it('shows the first 80 restated rows, links only https sources, and keeps source text as text', async () => {
    const { page, side, shown, dialogs } = await openIpos({ 'ipo.state': 'rows-120' });
    await openSaved(side, shown);
    const table = shown.getByRole('table');
    await table.waitFor();
    assert.equal(await table.locator('tbody tr').count(), 80);
    const cells = (index) => table.locator('tbody tr').nth(index).getByRole('cell');
    assert.deepEqual(await cells(0).allInnerTexts(), ['Revenue from operations', 'FY25', '₹1,840.00', 'consolidated · restated', 'reported', '—']);
    // A plain http source is no link either.
    assert.equal(await cells(1).last().innerText(), '—');
    const source = cells(2).getByRole('link', { name: 'p.214 ↗' });
    await source.click();
    await shown.getByRole('link', { name: 'Open official offering record' }).click();
    await waitForCall(app().host, 'open_external', { count: 2 });
    assert.deepEqual(argsOf(app().host, 'open_external'), [{ url: NSE_RECORD }, { url: NSE_RECORD }]);

    const lifecycle = shown.getByRole('region', { name: 'Official lifecycle' });
    assert.deepEqual((await lifecycle.getByRole('listitem').allInnerTexts()).map(oneLine), ['Rhp Filed 2026-03-05', 'Bidding opens 2026-03-12', 'Listing Date pending']);
    assert.equal(await lifecycle.locator('.ipo-dot-warn').count(), 1);
    const comparisons = shown.getByRole('list', { name: 'Code-computed period comparisons' });
    assert.deepEqual(
      (await comparisons.getByRole('listitem').allInnerTexts()).map((text) => text.split(/\s*\n\s*/).join(' | ')),
      [
        'Revenue From Operations | YOY | FY24 → FY25 | +18.46%',
        'Profit After Tax | YOY | FY24 → FY25 | −4.20%',
        'Ebitda | INTERIM | — → FY26 H1 | not comparable',
      ],
    );

    const evidence = shown.getByRole('region', { name: 'Evidence & source receipts' });
    await evidence.getByText('<img src=x onerror=alert(1)>', { exact: true }).waitFor();
    await evidence.getByText('<b>Red herring prospectus</b>', { exact: true }).waitFor();
    // The second receipt's address carries a user name: no link.
    assert.equal(await evidence.getByRole('link', { name: 'Source' }).count(), 1);
    assert.equal(await shown.locator('img, b, script').count(), 0);
    await page.clock.runFor(1_000);
    assert.deepEqual(dialogs, []);
  });

  it('goes from discovery to a running and stopped analysis by keys alone, with axe clean', async () => {
    const { page, side, shown } = await openIpos({ 'ipo.discover': 'unflagged-subdomain', 'ipo.state': 'cursor-stuck' });
    await side.getByText(ACME, { exact: true }).first().waitFor();
    await assertAccessible(page, 'the IPO side column');

    const field = side.getByRole('searchbox', { name: 'Search IPOs' });
    await field.focus();
    await page.keyboard.type('Acme');
    await page.keyboard.press('Enter');
    await side.getByRole('heading', { name: 'Discovery results' }).waitFor();
    await assertAccessible(page, 'the discovery results');
    const row = side.locator('.ipo-results li');
    const link = row.getByRole('link', { name: 'Official record' });
    for (let presses = 0; presses < 6 && !(await isFocused(link)); presses++) await page.keyboard.press('Tab');
    assert.equal(await isFocused(link), true, 'Tab reaches the official record');
    await page.keyboard.press('Enter');
    await waitForCall(app().host, 'open_external');
    await page.keyboard.press('Tab');
    assert.equal(await isFocused(row.getByRole('button', { name: 'Open' })), true);
    await page.keyboard.press('Enter');
    await shown.getByRole('heading', { name: ACME, level: 2 }).waitFor();
    await assertAccessible(page, 'the IPO workspace');

    const turns = opQueue('chat.send');
    const run = shown.getByRole('button', { name: 'Run Analysis' });
    await run.focus();
    await page.keyboard.press('Enter');
    const held = await turns.next();
    const stop = shown.getByRole('region', { name: 'Nine-stage IPO analysis' }).getByRole('button', { name: 'Stop' });
    await stop.waitFor();
    await assertAccessible(page, 'a running IPO analysis');
    await stop.focus();
    await page.keyboard.press('Enter');
    await run.waitFor();
    // The stopped turn's late answer changes nothing.
    held.resolve(held.core());
    await page.clock.runFor(10_000);
    assert.equal(opCalls('chat.send').length, 1);
    assert.equal(await shown.getByRole('alert').count(), 0);

    const restart = shown.getByRole('button', { name: 'Restart' });
    await restart.focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Restart IPO analysis?' });
    await dialog.getByText('Starts a new dossier revision at stage 1. The prior revision remains stored.', { exact: true }).waitFor();
    await assertAccessible(page, 'the restart dialog');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await isFocused(restart), true);
    assert.equal(opCalls('ipo.restart').length, 0);
  });
});
