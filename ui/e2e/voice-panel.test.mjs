// The voice panel's typed road in Chromium against the stand-in core: a
// refused microphone, refused answers and the usage ceiling, closing during a
// turn, the keyboard road with axe on every state of the panel, closing with
// a confirmation open, and the watchdog. The microphone is in voice.test.mjs.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { it } from './support/shard.mjs';
import { writeVoiceFixtures } from './fixtures/make-wav.mjs';
import { CoreError } from './support/core-request.mjs';
import { appPerTest, argsOf, keepScreenshot, pauseClock, standinSkip, waitUntil } from './support/app.mjs';
import { axeViolations } from './support/axe.mjs';
import { captions, draft, opCalls, openVoice, openWorkspace, orbPhase, panel, PRESENCE, sendTyped, signedIn } from './support/voice.mjs';

const REFUSED = 'Microphone access is off. Typed voice still works.';
const TIMED_OUT = 'That took too long, so it was stopped. Ask again or type in Chat.';

let fixtures;
before(() => {
  fixtures = writeVoiceFixtures();
});
after(() => fixtures?.remove());

/** Where the focus is, as its tag, label and text. */
const focusedName = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    return element ? `${element.tagName} ${element.getAttribute('aria-label') ?? ''} ${element.textContent ?? ''}` : '';
  });

describe('voice mode without the microphone', { skip: standinSkip }, () => {
  const app = appPerTest(signedIn, () => ({ fakeMicrophone: fixtures.tone }));

  it('says the microphone is off and still sends typed turns', async () => {
    // The canned answer with its citations and evidence.
    const { page } = await openWorkspace(app(), { scenario: { default: { answers: { 'voice.turn': 'default' } } } });
    await openVoice(app(), page);
    await panel(page).getByRole('alert').filter({ hasText: REFUSED }).waitFor();
    assert.equal(await orbPhase(page), 'Error');
    assert.deepEqual(await axeViolations(page, PRESENCE), []);
    await sendTyped(page, 'open portfolio');
    await waitUntil(() => opCalls(app(), 'voice.turn').length === 1, 'the typed turn');
    assert.equal(opCalls(app(), 'voice.turn')[0].body.transcript, 'open portfolio');
    await captions(page).getByRole('listitem', { name: 'Corvane caption' }).waitFor();
    assert.equal(app().host.callsOf('speech_speak').length, 0);
    await panel(page).getByRole('link', { name: 'IT index closes higher' }).waitFor();
    await panel(page).getByText('Evidence 41', { exact: true }).waitFor();
    await panel(page).getByRole('region', { name: 'Sources' }).getByText('TCS change_pct 1.8 %').waitFor();
    assert.deepEqual(await axeViolations(page, PRESENCE), []);
    await keepScreenshot(page, 'voice-answer');

    // A citation opens only through the host, and a refusal is said.
    app().host.handle('open_external', () => {
      throw 'Links to this computer or the local network are not opened.';
    });
    await panel(page).getByRole('link', { name: 'IT index closes higher' }).click();
    await panel(page).getByRole('alert').filter({ hasText: 'This source could not be opened.' }).waitFor();
    assert.deepEqual(argsOf(app().host, 'open_external'), [{ url: 'https://www.example.com/markets/it-index' }]);
  });


  it('refuses an answer that is not research-only and shows the usage ceiling', async () => {
    let answer;
    app().host.handleOperation('voice.turn', async (request, fromCore) => {
      const [status, data] = await fromCore();
      return answer(status, data);
    });
    const { page } = await openWorkspace(app(), { scenario: { default: { answers: { 'voice.turn': 'actions' } } } });
    await openVoice(app(), page);
    answer = (status, data) => [status, { ...data, policy: { research_only: false, transaction_capability: false } }];
    await sendTyped(page, 'open INFY');
    await panel(page).getByRole('alert').filter({ hasText: 'The voice response could not be verified. No action was applied.' }).waitFor();
    assert.equal(opCalls(app(), 'voice.actionReceipt').length, 0);
    assert.equal(await panel(page).getByRole('group', { name: 'Proposed actions' }).count(), 0);
    assert.equal(await captions(page).getByRole('listitem', { name: 'Corvane caption' }).count(), 0);
    assert.equal(await draft(page).inputValue(), 'open INFY');

    answer = () => {
      throw new CoreError('bad_status', 'control API returned HTTP 429', 429);
    };
    await panel(page).getByRole('button', { name: 'Send', exact: true }).click();
    await panel(page)
      .getByRole('alert')
      .filter({ hasText: 'The voice session reached its usage ceiling. Try again later, or type in Chat.' })
      .waitFor();
    assert.equal(opCalls(app(), 'voice.actionReceipt').length, 0);
  });

  it('closing during a turn cancels it, stops speech and ends the session; the late answer is dropped', async () => {
    let release;
    app().host.handleOperation('voice.turn', (_request, fromCore) => new Promise((resolve) => (release = () => resolve(fromCore()))));
    const { page } = await openWorkspace(app(), { scenario: { default: { answers: { 'voice.turn': 'default' } } } });
    await openVoice(app(), page);
    await sendTyped(page, 'what moved TCS');
    await waitUntil(() => release !== undefined, 'the held turn');
    const before = app().host.calls.length;
    await panel(page).getByRole('button', { name: 'Close voice mode' }).click();
    await panel(page).waitFor({ state: 'detached' });
    await waitUntil(() => opCalls(app(), 'voice.sessionEnd').length === 1, 'the session end');
    const after = app().host.calls.slice(before).map((call) => (call.command === 'core_request' ? call.args.operation : call.command));
    for (const step of ['cancel_core_request', 'voice.abort', 'speech_stop', 'voice.sessionEnd']) assert.ok(after.includes(step), `${step} in ${after}`);
    assert.ok(after.indexOf('cancel_core_request') < after.indexOf('voice.sessionEnd'));
    release();
    await page.keyboard.press('Control+Shift+V');
    await panel(page).waitFor();
    await waitUntil(() => opCalls(app(), 'voice.sessionCreate').length === 2, 'the next session');
    assert.equal(await page.getByText('TCS moved 1.8% today', { exact: false }).count(), 0);
  });

  it('is driven by keys alone: the form, the answer and its actions, the confirmation, and closing', async () => {
    let turns = 0;
    app().host.handleOperation('voice.turn', async (_request, fromCore) => {
      const [status, data] = await fromCore();
      turns += 1;
      // The clear first: the actions after the one awaiting confirmation stay for their buttons.
      const [open, clear] = data.client_actions;
      const navigate = { ...open, action_id: 'app_navigate', call_id: 'call-nav', arguments: { target: 'news' } };
      const actions = [clear, open, navigate].map((call) => ({ ...call, call_id: `${call.call_id}-${turns}` }));
      return [status, { ...data, client_actions: actions }];
    });
    const { page } = await openWorkspace(app(), { scenario: { default: { answers: { 'voice.turn': 'actions' } } } });
    await page.getByRole('heading', { level: 1 }).first().focus();
    const before = await focusedName(page);
    await openVoice(app(), page);
    assert.equal(await draft(page).evaluate((field) => field === document.activeElement), true);

    await page.keyboard.type('open INFY');
    await page.keyboard.press('Tab');
    assert.match(await focusedName(page), /^BUTTON\s+Send/);
    await page.keyboard.press('Enter');
    const confirmation = page.getByRole('dialog', { name: 'Action confirmation' });
    await confirmation.waitFor();
    await confirmation.getByText('Confirm chat_clear_history').waitFor();
    assert.equal(await confirmation.evaluate((element) => element.contains(document.activeElement)), true);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await confirmation.evaluate((element) => element.contains(document.activeElement)), true);
    assert.deepEqual(await axeViolations(page, PRESENCE), []);

    await page.keyboard.press('Escape');
    await confirmation.waitFor({ state: 'detached' });
    await waitUntil(() => opCalls(app(), 'voice.actionReceipt').length === 1, 'the cancellation receipt');
    assert.deepEqual(
      opCalls(app(), 'voice.actionReceipt').map((args) => [args.body.receipt.call_id, args.body.receipt.status, args.body.receipt.summary]),
      [['call-clear-1-1', 'denied', 'Cancelled']],
    );
    await panel(page).getByRole('region', { name: 'Action receipts' }).getByText('Cancelled').waitFor();
    await panel(page).getByRole('button', { name: 'Open holding', exact: true }).waitFor();
    assert.deepEqual(await axeViolations(page, PRESENCE), []);

    // Tab and Shift+Tab reach every control of the panel from its form.
    const reached = new Set();
    for (const key of ['Tab', 'Shift+Tab']) {
      await draft(page).focus();
      for (let i = 0; i < 8; i += 1) {
        await page.keyboard.press(key);
        reached.add((await focusedName(page)).replace(/\s+/g, ' ').trim());
      }
    }
    for (const name of ['BUTTON Stop voice Stop', 'BUTTON Close voice mode', 'BUTTON Read replies aloud on this computer', 'BUTTON Open holding', 'BUTTON Open section', 'BUTTON Corva']) {
      assert.ok([...reached].some((seen) => seen.startsWith(name)), `Tab reaches ${name}: ${[...reached].join(' | ').slice(0, 600)}`);
    }

    await draft(page).focus();
    await page.keyboard.press('Control+Shift+V');
    await panel(page).waitFor({ state: 'detached' });
    assert.equal(await focusedName(page), before);

    // Opened again, a new answer: Enter confirms the clear, which shows Chat.
    await openVoice(app(), page, 2);
    await page.keyboard.type('clear the chat');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await confirmation.waitFor();
    await page.keyboard.press('Enter');
    await confirmation.waitFor({ state: 'detached' });
    await waitUntil(() => opCalls(app(), 'voice.actionReceipt').length === 2, 'the confirmed receipt');
    assert.deepEqual(opCalls(app(), 'voice.actionReceipt')[1].body, {
      session_id: 'vs-standin-0001',
      receipt: { ...opCalls(app(), 'voice.actionReceipt')[1].body.receipt, call_id: 'call-clear-1-2', action_id: 'chat_clear_history', status: 'confirmed' },
    });
    await page.getByRole('main', { name: /chat/i }).first().waitFor();
    await page.keyboard.press('Control+Shift+V');
    await panel(page).waitFor({ state: 'detached' });
    assert.match(await focusedName(page), /^H1 /);
  });
});

describe('voice mode closed with a confirmation open', { skip: standinSkip }, () => {
  const app = appPerTest(signedIn);

  it('closes by its shortcut, leaves nothing inert, and gives the focus back', async () => {
    const { page } = await openWorkspace(app(), { scenario: { default: { answers: { 'voice.turn': 'actions' } } } });
    await page.getByRole('heading', { level: 1 }).first().focus();
    const before = await focusedName(page);
    const inert = () => page.evaluate(() => document.querySelectorAll('[inert]').length);
    const inertBefore = await inert();
    // Only the clear is proposed: it waits for the user.
    app().host.handleOperation('voice.turn', async (_request, fromCore) => {
      const [status, data] = await fromCore();
      return [status, { ...data, client_actions: [data.client_actions[1]] }];
    });
    await openVoice(app(), page);
    await sendTyped(page, 'clear the chat');
    await page.getByRole('dialog', { name: 'Action confirmation' }).waitFor();
    assert.ok((await inert()) > inertBefore);
    await page.keyboard.press('Control+Shift+V');
    await panel(page).waitFor({ state: 'detached' });
    assert.equal(await inert(), inertBefore);
    assert.equal(await focusedName(page), before);
    await waitUntil(() => opCalls(app(), 'voice.sessionEnd').length === 1, 'the session end');
    assert.equal(opCalls(app(), 'voice.actionReceipt').length, 0);
  });
});

describe('voice mode with a slow turn, clock paused', { skip: standinSkip }, () => {
  const app = appPerTest(signedIn, () => ({ fakeMicrophone: fixtures.tone }));

  it('stops a turn after 30 s, cancelling it at the host and the core, and keeps the draft', async () => {
    app().host.handleOperation('voice.turn', () => new Promise(() => {}));
    const { page } = await openWorkspace(app());
    await pauseClock(page);
    await openVoice(app(), page);
    await sendTyped(page, 'what moved TCS');
    await waitUntil(() => opCalls(app(), 'voice.turn').length === 1, 'the held turn');
    const [turn] = argsOf(app().host, 'core_request').filter((args) => args.operation === 'voice.turn');
    await page.clock.runFor(29_000);
    assert.equal(app().host.callsOf('cancel_core_request').length, 0);
    await page.clock.runFor(1_000);
    await panel(page).getByRole('alert').filter({ hasText: TIMED_OUT }).waitFor();
    assert.deepEqual(argsOf(app().host, 'cancel_core_request'), [{ requestId: turn.requestId }]);
    await waitUntil(() => opCalls(app(), 'voice.abort').length === 1, 'the abort');
    assert.deepEqual(opCalls(app(), 'voice.abort')[0].body, { session_id: 'vs-standin-0001', turn_id: turn.body.turn_id });
    assert.equal(await draft(page).inputValue(), 'what moved TCS');
  });
});
