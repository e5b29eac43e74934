// The chat tab in Chromium against the stand-in core: the empty view, a
// turn held, stopped and answered, a hostile reply, a stored history, and
// the keyboard road, with axe on what it shows.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { CoreError } from './support/core-request.mjs';
import { appPerTest, argsOf, keepScreenshot, pauseClock, signedInBootstrap, standinSkip, waitForCall, waitUntil } from './support/app.mjs';
import { axeViolations } from './support/axe.mjs';

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };

async function openChat({ scenario, state = {} } = {}) {
  await app().useCore(scenario);
  const window = await app().open({ storage: { ...SET_UP, state: { ...SET_UP.state, ...state } } });
  await window.page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  return window;
}

const CHAT_TAB = '.desk-tab[data-tab="chat"]';
const chatSends = () => argsOf(app().host, 'core_request').filter((args) => args.operation === 'chat.send');
const field = (page) => page.getByRole('textbox', { name: 'Message Corva' });
const transcript = (page) => page.getByRole('log', { name: 'Conversation' });

const HOSTILE = [
  '<img src=x onerror=alert(1)> [js](javascript:alert(1)) [lan](http://192.168.1.1/) [ok](http://example.com/a) ![p](https://example.com/p.png)',
  '',
  '|a|b|',
  '|-:|:-|',
  '|+2.5%|x|',
  '',
  '```python',
  'print("hi")',
  '```',
].join('\n');

describe('the chat tab', { skip: standinSkip }, () => {
  it('starts empty with six starters that fill the draft and never send', async () => {
    const { page } = await openChat();
    await page.getByRole('heading', { name: 'Where should we begin?' }).waitFor();
    assert.equal(await page.getByRole('list', { name: 'Try a research question' }).getByRole('button').count(), 6);
    await page.getByRole('button', { name: /How is my portfolio allocated\?/ }).click();
    assert.equal(await field(page).inputValue(), 'How is my portfolio allocated?');
    assert.deepEqual(chatSends(), []);
    assert.equal(await page.getByRole('complementary', { name: 'Chats' }).count(), 1);
    assert.equal(await page.getByRole('main').count(), 1);
    assert.equal(await page.getByRole('heading', { level: 1 }).count(), 1);
    assert.deepEqual(await axeViolations(page, CHAT_TAB), []);
    await keepScreenshot(page, 'chat-empty');
  });

  it('holds a turn, gates a second send, stops it and ignores the late answer', async () => {
    const held = app().host.holdOperation('chat.send');
    const { page } = await openChat();
    // Paused while the counter is read: a busy machine would let it pass 0:00 first.
    await pauseClock(page);
    await field(page).fill('What moved today?');
    await field(page).press('Enter');
    const log = transcript(page);
    await log.getByText('What moved today?', { exact: true }).waitFor();
    const waiting = log.locator('.chat-waiting');
    await waiting.getByText('Thinking', { exact: true }).waitFor();
    await waiting.getByText('0:00', { exact: true }).waitFor();
    await page.clock.runFor(61_000);
    await waiting.getByText('1:01', { exact: true }).waitFor();
    await page.clock.resume();

    // Enter does nothing while a turn runs; the composer offers Stop in place of Send.
    await field(page).fill('/clear');
    await field(page).press('Enter');
    assert.equal(chatSends().length, 1);
    assert.equal(argsOf(app().host, 'core_request').filter((args) => args.operation === 'chat.historyClear').length, 0);
    assert.equal(await page.getByRole('button', { name: 'Send message' }).count(), 0);

    const [send] = chatSends();
    assert.match(send.body.session_id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('corvane.ui') ?? '{}'));
    assert.equal(stored.state.chatSessionId, send.body.session_id);

    await page.getByRole('button', { name: 'Stop' }).first().click();
    await log.getByText('Stopped', { exact: true }).waitFor();
    await waitForCall(app().host, 'cancel_core_request');
    assert.deepEqual(argsOf(app().host, 'cancel_core_request')[0], { requestId: send.requestId });

    held.release([200, { reply: 'A late reply' }]);
    await field(page).fill('And now?');
    await field(page).press('Enter');
    await waitUntil(() => chatSends().length === 2, 'the second send');
    assert.equal(chatSends()[1].body.session_id, send.body.session_id);
    await log.getByText('A late reply').first().waitFor();
    assert.equal(await log.getByText('A late reply').count(), 1, 'only the second turn answers');
  });

  it('renders an answered turn and reports the send without its text', async () => {
    const { page } = await openChat();
    await field(page).fill('How did Infosys guide?');
    await page.getByRole('button', { name: 'Send message' }).click();
    // The stand-in answers about what was asked, from the holdings the other screens show.
    await transcript(page).getByText(/^INFY \(Infosys Ltd, NSE\) is at ₹1,718\.40, up 1\.12% today\./).waitFor();
    await waitUntil(() => argsOf(app().host, 'diagnostics_event').some((args) => args.event === 'chat.send'), 'the usage event');
    assert.ok(!JSON.stringify(argsOf(app().host, 'diagnostics_event')).includes('Infosys'));
    await waitUntil(() => argsOf(app().host, 'core_request').filter((args) => args.operation === 'chat.sessions').length >= 2, 'the sessions refresh');
    // The new chat's generated id is now the open session.
    const sessionId = chatSends()[0].body.session_id;
    assert.equal((await page.evaluate(() => JSON.parse(localStorage.getItem('corvane.ui') ?? '{}'))).state.chatSessionId, sessionId);
    await page.locator('.live-region').getByText('Assistant replied.').waitFor();
    await keepScreenshot(page, 'chat-answered');
  });

  it('shows the busy notice and refills the draft; a failure offers Retry', async () => {
    let answer = () => {
      throw new CoreError('busy', 'Corvane is still processing the previous request. Retry shortly.', 503);
    };
    app().host.handleOperation('chat.send', () => answer());
    const { page } = await openChat();
    await field(page).fill('first');
    await field(page).press('Enter');
    await page.getByText('The core is still finishing the previous request — retry in a moment.').waitFor();
    assert.equal(await field(page).inputValue(), 'first');
    await page.getByRole('button', { name: 'Dismiss' }).click();

    answer = () => {
      throw new CoreError('transport', 'The engine went away.');
    };
    await field(page).press('Enter');
    const alert = transcript(page).getByRole('alert').filter({ hasText: 'The engine went away.' });
    await alert.waitFor();
    answer = () => [200, { reply: 'Back again.' }];
    await alert.getByRole('button', { name: 'Retry' }).click();
    await transcript(page).getByText('Back again.').waitFor();
    assert.equal(await transcript(page).getByRole('alert').count(), 0);
  });

  it('renders a hostile reply as text, opening only public links through the host', async () => {
    app().host.handleOperation('chat.send', () => [200, { reply: HOSTILE }]);
    const { page } = await openChat();
    const requests = [];
    page.on('request', (request) => requests.push(request.url()));
    const popups = [];
    page.on('popup', (popup) => popups.push(popup));
    const url = page.url();
    await field(page).fill('show me');
    await field(page).press('Enter');
    const log = transcript(page);
    await log.getByText('<img src=x onerror=alert(1)>', { exact: false }).waitFor();
    assert.equal(await log.locator('img, script, iframe').count(), 0);
    await log.getByText(/\bjs lan ok\b/).waitFor();
    assert.ok(!(await log.textContent()).includes('javascript:'));
    assert.ok(!(await log.textContent()).includes('192.168.1.1'));

    const ok = log.getByRole('link', { name: 'ok', exact: true });
    assert.equal(await ok.getAttribute('href'), null);
    await ok.click();
    await waitForCall(app().host, 'open_external');
    assert.deepEqual(argsOf(app().host, 'open_external'), [{ url: 'https://example.com/a' }]);
    await ok.click({ button: 'middle' });
    await ok.focus();
    await page.keyboard.press('Enter');
    await waitForCall(app().host, 'open_external', { count: 2 });
    assert.equal(argsOf(app().host, 'open_external').length, 2);
    await log.getByText('p (image source: https://example.com/p.png)').waitFor();
    await log.getByRole('link', { name: 'https://example.com/p.png' }).waitFor();
    assert.match(await log.getByText('+2.5%', { exact: true }).getAttribute('class'), /md-gain/);
    assert.equal(page.url(), url);
    assert.deepEqual(popups, []);
    const origin = new URL(url).origin;
    assert.deepEqual(requests.filter((request) => !request.startsWith(origin)), []);
    assert.deepEqual(await axeViolations(page, CHAT_TAB), []);
    await keepScreenshot(page, 'chat-hostile');
  });

  it('shows a stored conversation and its sessions, and renames and deletes by keys', async () => {
    // The stored session is one the core holds: its own conversation comes back.
    const { page } = await openChat({ state: { chatSessionId: 'default' } });
    const log = transcript(page);
    await log.getByText('How did Infosys guide for FY27?').waitFor();
    assert.equal(await page.getByRole('list', { name: 'Messages' }).getByRole('listitem').count(), 4);
    const side = page.getByRole('complementary', { name: 'Chats' });
    const rows = side.getByRole('list', { name: 'Recent chats' }).getByRole('listitem');
    await rows.first().waitFor();
    const titles = await side.locator('.chat-recent-title').allTextContents();
    assert.ok(titles.length >= 1);

    await side.getByRole('button', { name: /^Chat actions for / }).first().click();
    await page.getByRole('menu', { name: 'Chat actions' }).getByRole('menuitem', { name: 'Rename…' }).click();
    const sheet = page.getByRole('dialog', { name: 'Rename chat' });
    const title = sheet.getByRole('textbox', { name: 'Title' });
    await title.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('class')), 'text-input');
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await title.fill('  Infosys notes  ');
    await page.keyboard.press('Enter');
    await waitUntil(() => argsOf(app().host, 'core_request').some((args) => args.operation === 'chat.sessionRename'), 'the rename');
    const rename = argsOf(app().host, 'core_request').find((args) => args.operation === 'chat.sessionRename');
    assert.equal(rename.body.title, 'Infosys notes');

    await page.keyboard.press('Control+n');
    await page.getByRole('heading', { name: 'Where should we begin?' }).waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Message Corva');
    await page.getByRole('complementary', { name: 'Chats' }).locator('button[title="Account, settings and sign-out"]').waitFor();
  });

  it('shows only the ordinary turns of a stored history, under India days', async () => {
    const { page } = await openChat({ scenario: { default: { answers: { 'chat.history': 'filtered' } } }, state: { chatSessionId: 'default' } });
    // 00:30 in India on 15 March 2026, with the browser in New York, where it is still the 14th.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setTimezoneOverride', { timezoneId: 'America/New_York' });
    await page.clock.install({ time: new Date('2026-03-14T19:00:00Z') });
    await page.reload();
    assert.equal(await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone), 'America/New_York');
    const list = page.getByRole('list', { name: 'Messages' });
    await list.getByText('The market has not opened yet.').waitFor();
    const rows = list.getByRole('listitem');
    assert.equal(await rows.count(), 6);
    const text = await list.textContent();
    for (const hidden of ['Session started.', 'Left over from an earlier session.', 'Acme Ltd', 'price band']) assert.ok(!text.includes(hidden), hidden);
    assert.equal(await list.getByText('Same question twice', { exact: true }).count(), 2);
    assert.deepEqual(await list.getByRole('separator').evaluateAll((marks) => marks.map((mark) => mark.getAttribute('aria-label'))), [
      'FRI 13 MAR 2026',
      'YESTERDAY',
      'TODAY',
    ]);
    await list.getByText('14 Mar 23:59 IST', { exact: true }).first().waitFor();
    await list.getByText('00:05:00 IST', { exact: true }).waitFor();
  });

  it('pages back through a long history and windows long transcripts', async () => {
    const { page } = await openChat({ scenario: { default: { answers: { 'chat.history': 'paged' } } }, state: { chatSessionId: 'default' } });
    const older = page.getByRole('button', { name: 'Load older messages' });
    for (let press = 0; press < 5; press += 1) {
      await older.click();
      await older.waitFor();
    }
    const pages = argsOf(app().host, 'core_request')
      .filter((args) => args.operation === 'chat.history')
      .map((args) => [args.query.limit, args.query.before_id ?? null]);
    assert.deepEqual(pages, [['100', null], ['200', null], ['300', null], ['400', null], ['500', null], ['500', '1000']]);
  });

  for (const [variant, rendered] of [['long150', 'fewer'], ['long100', 100]]) {
    it(`renders ${variant} as ${rendered === 'fewer' ? 'a window' : 'every row'}`, async () => {
      const { page } = await openChat({ scenario: { default: { answers: { 'chat.history': variant } } }, state: { chatSessionId: 'default' } });
      const rows = page.getByRole('list', { name: 'Messages' }).getByRole('listitem');
      await rows.first().waitFor();
      if (rendered === 'fewer') {
        await page.getByRole('button', { name: 'Read previous messages' }).waitFor();
        assert.ok((await rows.count()) < 150);
        assert.equal(await rows.last().getAttribute('aria-setsize'), '150');
      } else {
        assert.equal(await rows.count(), 100);
        assert.equal(await page.getByRole('button', { name: 'Read previous messages' }).count(), 0);
      }
    });
  }

  it('shows the context budget and its hard cap', async () => {
    // Later reads (the hard cap) wait until the first one's meter is checked.
    let reads = 0;
    let release;
    const released = new Promise((resolve) => (release = resolve));
    app().host.handleOperation('state.get', async (_request, fromCore) => {
      reads += 1;
      if (reads > 1) await released;
      return fromCore();
    });
    const { page } = await openChat({ scenario: { default: { answers: { 'state.get': ['context', 'hardcap'] } } } });
    const meter = page.getByRole('meter', { name: 'Context budget' });
    await meter.getByText('12k/20k tokens').waitFor();
    assert.equal(await meter.getAttribute('aria-valuetext'), '12345 of 20000 tokens on the next turn.');
    release();
    await meter.getByText('HARD CAP').waitFor();
  });

  it('starts a new chat, keeping the draft, when the core no longer has the session', async () => {
    const held = app().host.holdOperation('chat.history');
    const { page } = await openChat({ state: { chatSessionId: 'gone' } });
    await page.getByRole('status', { name: 'Restoring the conversation' }).waitFor();
    await field(page).fill('still here');
    held.release([200, { ok: true, messages: [], session_exists: false }]);
    await page.getByRole('heading', { name: 'Where should we begin?' }).waitFor();
    await page.getByRole('button', { name: 'Chat: New chat' }).waitFor();
    assert.equal(await field(page).inputValue(), 'still here');
  });

  it('copies the conversation, clears the history, and deletes the open chat', async () => {
    const { page } = await openChat({ state: { chatSessionId: 'default' } });
    await page.evaluate(() => {
      window.__copied = [];
      navigator.clipboard.writeText = async (text) => void window.__copied.push(text);
    });
    await transcript(page).getByText('How did Infosys guide for FY27?').waitFor();
    await page.getByRole('button', { name: 'Transcript actions' }).click();
    await page.getByRole('menu', { name: 'Transcript actions' }).getByRole('menuitem', { name: 'Copy conversation' }).click();
    await page.waitForFunction(() => window.__copied.length === 1);
    const [copied] = await page.evaluate(() => window.__copied);
    assert.ok(copied.startsWith('**You** · '), copied);
    assert.ok(copied.includes('\n\n---\n\n'));

    await page.getByRole('button', { name: 'Transcript actions' }).click();
    await page.getByRole('menuitem', { name: 'Clear history…' }).click();
    const sheet = page.getByRole('dialog', { name: 'Clear this chat?' });
    await sheet.waitFor();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await sheet.getByRole('button', { name: 'Clear chat' }).click();
    await page.getByRole('heading', { name: 'Where should we begin?' }).waitFor();
    const clears = argsOf(app().host, 'core_request').filter((args) => args.operation === 'chat.historyClear');
    assert.deepEqual(clears.map((args) => args.query), [{ session_id: 'default' }]);

    const side = page.getByRole('complementary', { name: 'Chats' });
    await side.getByRole('button', { name: /^Bank NIFTY into results/ }).click();
    await page.getByRole('button', { name: 'Chat: Bank NIFTY into results' }).waitFor();
    const open = side.getByRole('button', { name: /^Bank NIFTY into results/ });
    await open.focus();
    await page.keyboard.press('Shift+F10');
    const menu = page.getByRole('menu', { name: 'Chat actions' });
    await menu.waitFor();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    const confirm = page.getByRole('dialog', { name: 'Delete this chat?' });
    await confirm.getByText('This session is removed from your chats. Facts, flags and dossiers are untouched.').waitFor();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await confirm.getByRole('button', { name: 'Delete chat' }).click();
    await page.getByRole('button', { name: 'Chat: New chat' }).waitFor();
    const deletes = argsOf(app().host, 'core_request').filter((args) => args.operation === 'chat.sessionDelete');
    assert.deepEqual(deletes.map((args) => args.query), [{ id: 'banks-q4' }]);
  });

  it('opens the switcher from the title and filters the recents', async () => {
    const { page } = await openChat();
    await page.getByRole('button', { name: 'Chat: New chat' }).click();
    const switcher = page.getByRole('dialog', { name: 'Chats' });
    await switcher.getByRole('button', { name: /^Infosys guidance/ }).waitFor();
    assert.deepEqual(await switcher.locator('.chat-recent-title').allTextContents(), ['Infosys guidance', 'Bank NIFTY into results']);
    assert.equal(await switcher.getByText('2', { exact: true }).getAttribute('aria-label'), '2 chats');
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await switcher.getByRole('searchbox', { name: 'Search chats' }).fill('bank');
    assert.equal(await switcher.getByRole('list', { name: 'Recent chats' }).getByRole('listitem').count(), 1);
    await switcher.getByRole('searchbox', { name: 'Search chats' }).fill('zzz');
    await switcher.getByText('No chat matches “zzz”', { exact: true }).waitFor();
    await page.keyboard.press('Escape');
    await switcher.waitFor({ state: 'detached' });
  });

  it('works by keys alone: compose and send, open a recent, and rename from its menu', async () => {
    const { page } = await openChat();
    await page.keyboard.press('Control+2');
    const focused = () => page.evaluate(() => {
      const element = document.activeElement;
      return element ? element.getAttribute('aria-label') ?? element.textContent?.trim() ?? '' : '';
    });
    let reached = false;
    for (let press = 0; press < 60 && !reached; press += 1) {
      await page.keyboard.press('Tab');
      reached = (await focused()) === 'Message Corva';
    }
    assert.ok(reached, 'Tab reaches the composer');
    await page.keyboard.type('Keys only');
    await page.keyboard.press('Enter');
    await waitUntil(() => chatSends().some((args) => args.body.message === 'Keys only'), 'the keyboard send');
    await transcript(page).getByText(/“Keys only” names none of your holdings/).waitFor();

    let onRow = false;
    for (let press = 0; press < 60 && !onRow; press += 1) {
      await page.keyboard.press('Shift+Tab');
      onRow = (await focused()).startsWith('Bank NIFTY into results');
    }
    assert.ok(onRow, 'Shift+Tab reaches the recents');
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Chat: Bank NIFTY into results' }).waitFor();
    await waitUntil(
      () => argsOf(app().host, 'core_request').some((args) => args.operation === 'chat.history' && args.query.session_id === 'banks-q4'),
      'the history of the opened chat',
    );

    const row = page.getByRole('complementary', { name: 'Chats' }).getByRole('button', { name: /^Bank NIFTY into results/ });
    await row.focus();
    await page.keyboard.press('Shift+F10');
    await page.getByRole('menu', { name: 'Chat actions' }).waitFor();
    await page.keyboard.press('Enter');
    const sheet = page.getByRole('dialog', { name: 'Rename chat' });
    await sheet.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.closest('[role="dialog"]')?.getAttribute('aria-labelledby') !== null), true);
    await page.keyboard.press('Tab');
    assert.ok(await page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]')), 'Tab stays in the sheet');
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    assert.ok((await focused()).startsWith('Bank NIFTY into results'), 'the focus comes back to the row');
  });

  it('offers the message actions at the pointer, and asks a question again', async () => {
    const { page } = await openChat({ state: { chatSessionId: 'default' } });
    const reply = transcript(page).getByText(/^Large-deal TCV was USD 2.4 billion/);
    await reply.waitFor();
    await reply.click({ button: 'right' });
    const menu = page.getByRole('menu', { name: 'Message actions' });
    await menu.getByRole('menuitem', { name: 'Copy message' }).waitFor();
    assert.deepEqual(await axeViolations(page, '[role="menu"]'), []);
    await menu.getByRole('menuitem', { name: 'Ask again' }).click();
    await waitUntil(() => chatSends().some((args) => args.body.message === 'And the large-deal pipeline?'), 'the question asked again');
    assert.equal(chatSends()[0].body.session_id, 'default');
  });
});

