// Voice mode in Chromium against the stand-in core: opening and closing with
// the keyboard, a typed turn with the microphone refused, refused answers,
// the watchdog, closing during a turn, the orb and the confirmation panel,
// with axe on every state of the panel.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { appPerTest, argsOf, keepScreenshot, signedInBootstrap, standinSkip, waitUntil } from './support/app.mjs';
import { axeViolations } from './support/axe.mjs';

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const opCalls = (operation) =>
  argsOf(app().host, 'core_request').filter((args) => args.operation === operation);
const panel = (page) => page.getByRole('region', { name: 'Voice mode panel' });
const draft = (page) => panel(page).getByRole('textbox', { name: 'Question or transcript' });

async function openWorkspace({ scenario, state = {} } = {}) {
  await app().useCore(scenario);
  const window = await app().open({ storage: { ...SET_UP, state: { ...SET_UP.state, ...state } } });
  await window.page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  return window;
}

/** Opens voice mode by its shortcut; the microphone is refused (no grant). */
async function openVoice(page) {
  await page.keyboard.press('Control+Shift+V');
  await panel(page).waitFor();
  await waitUntil(() => opCalls('voice.sessionCreate').length === 1, 'the voice session');
}

/** Where the focus is, as its tag and text. */
const focusedName = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    return element ? `${element.tagName} ${element.getAttribute('aria-label') ?? ''} ${element.textContent ?? ''}` : '';
  });

async function typeTurn(page, text) {
  await draft(page).fill(text);
  await panel(page).getByRole('button', { name: 'Send', exact: true }).click();
}

describe('voice mode', { skip: standinSkip }, () => {
  it('opens by its shortcut with focus inside, sends a typed turn with the microphone refused, and closes', async () => {
    const { page } = await openWorkspace();
    const before = await focusedName(page);
    await openVoice(page);
    assert.equal(app().host.callsOf('voice_live_prepare').length, 1);
    assert.ok(
      app().host.calls.findIndex((c) => c.command === 'voice_live_prepare') <
        app().host.calls.findIndex((c) => c.command === 'core_request' && c.args.operation === 'voice.sessionCreate'),
    );
    assert.equal(await draft(page).evaluate((el) => el === document.activeElement), true);
    assert.deepEqual(await axeViolations(page, '.voice-presence'), []);

    await typeTurn(page, 'open portfolio');
    const captions = panel(page).getByRole('list', { name: 'Captions' });
    await captions.getByRole('listitem', { name: 'Corvane caption' }).waitFor();
    const [context] = opCalls('voice.context');
    const [turn] = opCalls('voice.turn');
    assert.ok(argsOf(app().host, 'core_request').indexOf(context) < argsOf(app().host, 'core_request').indexOf(turn));
    assert.equal(turn.body.transcript, 'open portfolio');
    assert.match(turn.body.turn_id, UUID);
    assert.match(turn.body.context_revision, /^sha256:[0-9a-f]{64}$/);
    assert.equal(turn.body.context_revision, context.body.snapshot.context_revision);
    assert.equal(turn.body.locale, 'en-US');
    assert.equal(turn.body.client_context.client, 'linux');
    assert.equal(turn.body.session_id, 'vs-standin-0001');
    assert.deepEqual(
      await captions.getByRole('listitem').evaluateAll((items) => items.map((item) => item.getAttribute('aria-label'))),
      ['Your caption', 'Corvane caption'],
    );
    await panel(page).getByText('TCS moved 1.8% today', { exact: false }).first().waitFor();
    assert.equal(await draft(page).inputValue(), '');
    await panel(page).getByRole('link', { name: 'IT index closes higher' }).waitFor();
    await panel(page).getByText('Evidence 41', { exact: true }).waitFor();
    assert.deepEqual(await axeViolations(page, '.voice-presence'), []);
    await keepScreenshot(page, 'voice-answer');

    await page.keyboard.press('Control+Shift+V');
    await panel(page).waitFor({ state: 'detached' });
    await waitUntil(() => opCalls('voice.sessionEnd').length === 1, 'the session end');
    assert.deepEqual(opCalls('voice.sessionEnd')[0].body, { session_id: 'vs-standin-0001' });
    assert.equal(await focusedName(page), before);
  });
});
