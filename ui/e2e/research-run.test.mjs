// Research runs in Chromium: the dossier workspace drives research.advance
// turn by turn against the stand-in core, with the advances scripted by the
// test (answers, holds and busy refusals).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, argsOf, keepScreenshot, signedInBootstrap, standinSkip, waitForCall, waitUntil } from './support/app.mjs';
import { CoreError } from './support/core-request.mjs';

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };
const ANSWERS = path.resolve(import.meta.dirname, '..', '..', 'tools', 'corvaned', 'answers');
const canned = (name) => JSON.parse(fs.readFileSync(path.join(ANSWERS, `${name}.json`), 'utf8')).body;

const READY = {
  default: { answers: { 'research.state': { 'subject=TCS': 'tcs-ready', 'detail=cursor&subject=TCS': 'cursor', 'subject=HDFCBANK': 'hdfcbank' } } },
};

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const coreCalls = () => app().host.callsOf('core_request').map((call) => call.args);
const opCalls = (operation) => coreCalls().filter((args) => args.operation === operation);

/** Holds every request of an operation until the test answers it. */
function opQueue(operation) {
  const pending = [];
  app().host.handleOperation(operation, (args) => new Promise((resolve, reject) => pending.push({ args, resolve, reject })));
  return {
    async next(what = operation) {
      await waitUntil(() => pending.length > 0, `a ${what} request`);
      return pending.shift();
    },
    get waiting() {
      return pending.length;
    },
  };
}

const turn = (next_action, extra = {}) => [200, { ...canned('research.advance'), requested_inputs: [], next_action, ...extra }];
const busy = () => new CoreError('busy', 'Corvane is still processing the previous request. Retry shortly.', 503);

async function openDossier(subject, scenario = READY) {
  await app().useCore(scenario);
  const window = await app().open({ storage: SET_UP });
  const { page } = window;
  await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  await page.clock.install();
  await page.keyboard.press('Control+1');
  const side = page.getByRole('complementary', { name: 'Research list' });
  await side.getByRole('button', { name: new RegExp(`^${subject}\\b`) }).click();
  const workspace = page.locator('.research-slot:not([hidden])');
  await workspace.getByRole('heading', { name: subject, level: 2 }).waitFor();
  return { ...window, side, workspace };
}

describe('research runs', { skip: standinSkip }, () => {
  it('runs a dossier turn by turn to the filed record', async () => {
    let filed = false;
    const { page, workspace } = await openDossier('TCS');
    const advances = opQueue('research.advance');
    app().host.handleOperation('research.state', (args, core) =>
      filed && args.query?.subject === 'TCS' && args.query.detail === undefined ? [200, canned('research.state.tcs-filed')] : core(),
    );
    await workspace.getByText('Research stopped', { exact: true }).waitFor();
    await workspace.getByRole('button', { name: 'Resume' }).click();

    const first = await advances.next();
    assert.deepEqual(first.args.body, { subject: 'TCS', dossier_id: '12' });
    await workspace.getByText('Research in progress', { exact: true }).waitFor();
    await workspace.getByText('Moat · step 1 of 10 (9 stages + audit)', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Researching TCS' }).waitFor();
    await keepScreenshot(page, 'research-running');
    first.resolve(turn('stage', { next_stage: 'financials' }));

    const second = await advances.next();
    await workspace.getByText('Financial Quality · step 2 of 10 (9 stages + audit)', { exact: true }).waitFor();
    filed = true;
    second.resolve(turn('done', { next_stage: 'synthesis' }));
    await workspace.getByText('Filed stage record', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
    assert.equal(opCalls('research.advance').length, 2);
    assert.ok(argsOf(app().host, 'diagnostics_event').some((args) => args.event === 'research.advance'));
    await keepScreenshot(page, 'research-filed');
  });

  it('waits out a busy core 20 s at a time and says so', async () => {
    const { page, workspace } = await openDossier('TCS');
    const advances = opQueue('research.advance');
    await workspace.getByRole('button', { name: 'Resume' }).click();
    (await advances.next()).reject(busy());
    await workspace.getByText('Waiting for the current turn to finish', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'TCS queued behind the running turn' }).waitFor();
    assert.equal(opCalls('research.advance').length, 1);
    await page.clock.runFor(20_000);
    const again = await advances.next('second advance');
    await workspace.getByText('Research in progress', { exact: true }).waitFor();
    again.resolve(turn('done'));
    await workspace.getByText('Research stopped', { exact: true }).waitFor();
  });

  it('sends the next turn at once after "audit" and stops polling the cursor meanwhile', async () => {
    const { page, workspace } = await openDossier('TCS');
    const advances = opQueue('research.advance');
    await workspace.getByRole('button', { name: 'Resume' }).click();
    (await advances.next()).resolve(turn('audit', { next_stage: 'synthesis' }));
    const held = await advances.next('the turn after the audit step');
    const cursorReads = () => opCalls('research.state').filter((args) => args.query?.detail === 'cursor').length;
    const before = cursorReads();
    await page.clock.runFor(6_000);
    assert.equal(cursorReads(), before);
    held.resolve(turn('done'));
    await workspace.getByText('Research stopped', { exact: true }).waitFor();
  });

  it('ends at the safety limit after twelve turns and frees the slot', async () => {
    const { workspace } = await openDossier('TCS');
    app().host.handleOperation('research.advance', () => turn('stage'));
    await workspace.getByRole('button', { name: 'Resume' }).click();
    await workspace
      .getByRole('alert')
      .filter({ hasText: 'The research run reached its safety limit before the final audit completed.' })
      .waitFor();
    assert.equal(opCalls('research.advance').length, 12);
    await workspace.getByRole('button', { name: 'Resume' }).waitFor();
  });

  it('stops a held turn with its own request id and ignores its late failure', async () => {
    const { workspace } = await openDossier('TCS');
    const advances = opQueue('research.advance');
    await workspace.getByRole('button', { name: 'Resume' }).click();
    const held = await advances.next();
    await workspace.getByRole('button', { name: 'Stop' }).click();
    await waitForCall(app().host, 'cancel_core_request');
    assert.deepEqual(argsOf(app().host, 'cancel_core_request'), [{ requestId: held.args.requestId }]);
    await workspace.getByText('Research stopped', { exact: true }).waitFor();
    await workspace.getByRole('button', { name: 'Resume' }).waitFor();
    held.reject(new CoreError('cancelled', 'Request cancelled.'));
    assert.equal(await workspace.locator('.run-panel-error').innerText(), 'Stalled — the run stopped filing stages. Press Start to resume.');
  });

  it('gives up on a turn at its deadline and cancels it on the host', async () => {
    const { page, workspace } = await openDossier('TCS');
    const advances = opQueue('research.advance');
    await workspace.getByRole('button', { name: 'Resume' }).click();
    const held = await advances.next();
    await page.clock.runFor(1_561_000);
    await workspace
      .getByRole('alert')
      .filter({ hasText: 'The research request reached its deadline. Refresh to see whether the core finished it.' })
      .waitFor();
    assert.ok(argsOf(app().host, 'cancel_core_request').some((args) => args.requestId === held.args.requestId));
  });

  it('keeps a running dossier alive behind another subject, which cannot start meanwhile', async () => {
    const { page, side, workspace } = await openDossier('TCS');
    const advances = opQueue('research.advance');
    app().host.handleOperation('market.search', () => [200, { ok: true, results: [{ symbol: 'HDFCBANK', exchange: 'NSE', name: 'HDFC Bank Ltd' }] }]);
    app().host.handleOperation('research.open', () => [200, { ok: true, subject: 'HDFCBANK', created: false }]);
    await workspace.getByRole('button', { name: 'Resume' }).click();
    const held = await advances.next();
    await side.getByRole('button', { name: /^TCS\b/ }).getByText('Running', { exact: true }).waitFor();

    await page.getByRole('button', { name: 'New Research' }).click();
    await page.getByRole('combobox', { name: 'Search listings' }).fill('HDFC');
    await page.clock.runFor(300);
    await page.getByRole('option', { name: 'HDFCBANK on NSE, HDFC Bank Ltd' }).click();
    const hdfc = page.locator('.research-slot:not([hidden])');
    await hdfc.getByRole('heading', { name: 'HDFCBANK', level: 2 }).waitFor();
    assert.equal(await page.locator('.research-slot[hidden]').getByRole('heading', { name: 'TCS', level: 2, includeHidden: true }).count(), 1);
    await hdfc.getByRole('button', { name: 'Start', exact: true }).click();
    await hdfc.getByRole('alert').filter({ hasText: 'Another stock or IPO run is active. Stop it before starting this one.' }).waitFor();
    assert.equal(opCalls('research.advance').length, 1);

    held.resolve(turn('stage', { next_stage: 'financials' }));
    const next = await advances.next('TCS’s next turn');
    assert.equal(next.args.body.subject, 'TCS');
  });

  it('stops the running turn before it restarts the dossier, and starts nothing after', async () => {
    const { page, workspace } = await openDossier('TCS');
    const advances = opQueue('research.advance');
    await workspace.getByRole('button', { name: 'Resume' }).click();
    const held = await advances.next();
    await workspace.getByRole('button', { name: 'Restart' }).click();
    const dialog = page.getByRole('dialog', { name: 'Restart TCS from stage 1?' });
    await dialog.getByRole('button', { name: 'Restart' }).click();
    await dialog.waitFor({ state: 'detached' });
    const commands = app()
      .host.calls.filter((call) => call.command === 'cancel_core_request' || call.args.operation === 'research.restart')
      .map((call) => call.command === 'cancel_core_request' ? `cancel ${call.args.requestId}` : 'restart');
    assert.deepEqual(commands.slice(0, 2), [`cancel ${held.args.requestId}`, 'restart']);
    await page.clock.runFor(5_000);
    assert.equal(opCalls('research.advance').length, 1);
    assert.equal(advances.waiting, 0);
  });

  it('cancels the run at sign-out and starts afresh after signing in again', async () => {
    const { page, workspace } = await openDossier('TCS');
    const advances = opQueue('research.advance');
    await workspace.getByRole('button', { name: 'Resume' }).click();
    const held = await advances.next();
    app().host.emit('account://signed-out', {});
    await waitForCall(app().host, 'cancel_core_request');
    assert.ok(argsOf(app().host, 'cancel_core_request').some((args) => args.requestId === held.args.requestId));

    // Signing in again: no run is left over, and the list is asked afresh.
    app().host.handle('oauth_google_start', () => 'https://accounts.google.com/o/oauth2/v2/auth?state=s2');
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    const listsBefore = opCalls('research.state').filter((args) => args.query === null).length;
    app().host.emit('oauth://completed', { email: 'asha.rao@example.com' });
    await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
    await page.keyboard.press('Control+1');
    const side = page.getByRole('complementary', { name: 'Research list' });
    await side.getByText('3 shown', { exact: true }).waitFor();
    assert.ok(opCalls('research.state').filter((args) => args.query === null).length > listsBefore);
    assert.equal(await side.getByText('Running', { exact: true }).count(), 0);
    await page.getByRole('main').getByText('Select a dossier', { exact: true }).waitFor();
    assert.equal(advances.waiting, 0);
  });
});
