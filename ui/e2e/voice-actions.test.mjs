// Voice client actions in Chromium against the stand-in core: a turn's
// proposed actions checked, confirmed or cancelled by keys and pointer, run
// against the screens, and each reported once with its receipt.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, coreCallsOf, keepScreenshot, signedInBootstrap, standinSkip, waitUntil } from './support/app.mjs';
import { axeViolations } from './support/axe.mjs';

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };
const REFUSED = 'This action is unknown, invalid, or already handled.';
const STALE = 'The screen or active research changed. Ask again before applying this action.';

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const opCalls = (operation) => coreCallsOf(app().host, operation);
const receipts = () => opCalls('voice.actionReceipt').map((args) => args.body.receipt);
const panel = (page) => page.getByRole('region', { name: 'Voice mode panel' });
const confirmation = (page) => page.getByRole('dialog', { name: 'Action confirmation' });

/**
 * Answers every voice turn with the actions of the next entry of `turns`
 * (each echoing the turn's context revision unless it gives one), after
 * `gate` when one is given.
 */
function proposeActions(turns, { gate } = {}) {
  let next = 0;
  app().host.handleOperation('voice.turn', async ({ body }) => {
    const actions = turns[Math.min(next, turns.length - 1)];
    next += 1;
    if (gate) await gate;
    return [
      200,
      {
        ok: true,
        turn_id: body.turn_id,
        display_text: 'Here is what I can do on your screen.',
        speech_text: '',
        exit_reason: 'answered',
        warnings: [],
        citations: [],
        data_points: [],
        client_actions: actions.map((action) => ({
          context_revision: body.context_revision,
          arguments: {},
          risk_class: 'none',
          requires_confirmation: false,
          ...action,
        })),
        policy: { research_only: true, transaction_capability: false },
      },
    ];
  });
}

async function openVoice() {
  await app().useCore();
  const { page } = await app().open({ storage: SET_UP });
  await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  await page.keyboard.press('Control+Shift+V');
  await panel(page).waitFor();
  await waitUntil(() => opCalls('voice.sessionCreate').length === 1, 'the voice session');
  return page;
}

/** Types a question by keys and sends it with Enter on "Send". */
async function ask(page, text) {
  const turns = opCalls('voice.turn').length;
  await panel(page).getByRole('textbox', { name: 'Question or transcript' }).fill(text);
  await panel(page).getByRole('button', { name: 'Send', exact: true }).focus();
  await page.keyboard.press('Enter');
  await waitUntil(() => opCalls('voice.turn').length === turns + 1, 'the voice turn');
}

const waitForReceipts = (count) => waitUntil(() => receipts().length >= count, `${count} receipt(s)`);
const statusAndSummary = (list) => list.map((receipt) => [receipt.call_id, receipt.status, receipt.summary]);
const focusInside = (locator) => locator.evaluate((element) => element.contains(document.activeElement));

describe('voice client actions', { skip: standinSkip }, () => {
  it('denies an address, reports a repeated call id as duplicate, and opens INFY on NSE', async () => {
    proposeActions([
      [
        { action_id: 'app_navigate', call_id: 'call-nav', arguments: { target: 'https://x' } },
        { action_id: 'app_navigate', call_id: 'call-nav', arguments: { target: 'news' } },
        { action_id: 'app_open_holding', call_id: 'call-open', arguments: { symbol: 'INFY' } },
      ],
    ]);
    const page = await openVoice();
    await ask(page, 'open infosys');
    await waitForReceipts(3);
    assert.deepEqual(statusAndSummary(receipts()), [
      ['call-nav', 'denied', REFUSED],
      ['call-nav', 'duplicate', REFUSED],
      ['call-open', 'executed', 'Opened INFY on NSE.'],
    ]);
    for (const args of opCalls('voice.actionReceipt')) {
      assert.equal(args.body.session_id, 'vs-standin-0001');
      assert.match(args.body.receipt.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    }
    await page.getByRole('tab', { name: /Portfolio/, selected: true }).waitFor();
    await panel(page).getByRole('region', { name: 'Action receipts' }).getByText('Opened INFY on NSE.', { exact: true }).waitFor();
    const proposed = panel(page).getByRole('group', { name: 'Proposed actions' });
    await proposed.getByRole('button', { name: 'Open holding · handled' }).waitFor();
    assert.equal(await proposed.getByRole('button', { name: 'Open section · handled' }).count(), 2);
    assert.equal(await page.getByRole('tab', { name: /News/, selected: true }).count(), 0);
    assert.deepEqual(await axeViolations(page, '.voice-presence'), []);
  });

  it('asks before clearing the chat: Cancel and Escape deny it, Enter confirms a restart with its own words', async () => {
    proposeActions([
      [{ action_id: 'chat_clear_history', call_id: 'call-clear-1' }],
      [{ action_id: 'chat_clear_history', call_id: 'call-clear-2' }],
      [{ action_id: 'research_restart', call_id: 'call-restart', arguments: { subject: 'TCS' } }],
      [{ action_id: 'chat_clear_history', call_id: 'call-clear-3' }],
    ]);
    const page = await openVoice();

    await ask(page, 'clear my chat');
    await confirmation(page).waitFor();
    await confirmation(page).getByRole('heading', { name: 'Confirm chat_clear_history' }).waitFor();
    await confirmation(page).getByText('Deletes the durable chat transcript. Facts and research dossiers stay.', { exact: true }).waitFor();
    assert.equal(await focusInside(confirmation(page)), true, 'the confirmation takes the focus');
    for (let press = 0; press < 3; press++) {
      await page.keyboard.press('Tab');
      assert.equal(await focusInside(confirmation(page)), true, 'Tab stays inside');
    }
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focusInside(confirmation(page)), true, 'Shift+Tab stays inside');
    assert.deepEqual(await axeViolations(page, '.voice-presence'), [], 'with the confirmation open');
    await keepScreenshot(page, 'voice-action-confirmation');
    assert.deepEqual(receipts(), [], 'no receipt before the decision');
    await confirmation(page).getByRole('button', { name: 'Cancel' }).click();
    await confirmation(page).waitFor({ state: 'detached' });
    await waitForReceipts(1);

    await ask(page, 'clear it after all');
    await confirmation(page).waitFor();
    await page.keyboard.press('Escape');
    await confirmation(page).waitFor({ state: 'detached' });
    await waitForReceipts(2);
    assert.deepEqual(statusAndSummary(receipts()), [
      ['call-clear-1', 'denied', 'Cancelled'],
      ['call-clear-2', 'denied', 'Cancelled'],
    ]);
    assert.equal(opCalls('chat.historyClear').length, 0);

    await ask(page, 'restart TCS');
    await confirmation(page).getByRole('heading', { name: 'Confirm research_restart' }).waitFor();
    await confirmation(page)
      .getByText('Restarts research for TCS from stage 1. The old revision is kept and stays readable — nothing is deleted.', { exact: true })
      .waitFor();
    await confirmation(page).getByText('subject: TCS', { exact: true }).waitFor();
    assert.deepEqual(await axeViolations(page, '.voice-presence'), [], 'with the restart confirmation open');
    await page.keyboard.press('Enter');
    await waitForReceipts(3);
    assert.deepEqual(statusAndSummary(receipts().slice(2)), [['call-restart', 'confirmed', 'Started a new research revision.']]);
    assert.deepEqual(opCalls('research.restart').map((args) => args.body), [{ subject: 'TCS' }]);

    await ask(page, 'now clear the chat');
    await confirmation(page).getByRole('button', { name: 'Confirm' }).click();
    await waitForReceipts(4);
    assert.deepEqual(statusAndSummary(receipts().slice(3)), [['call-clear-3', 'confirmed', 'Chat history cleared.']]);
    await page.getByRole('tab', { name: /Chat/, selected: true }).waitFor();
  });

  it('reports a durable action as stale when the desk tab changed after the question, and never asks', async () => {
    let release;
    const gate = new Promise((resolve) => {
      release = resolve;
    });
    proposeActions([[{ action_id: 'portfolio_sync', call_id: 'call-sync' }], [{ action_id: 'portfolio_sync', call_id: 'call-sync-2' }]], { gate });
    const page = await openVoice();
    await ask(page, 'refresh my portfolio');
    await page.keyboard.press('Control+3');
    await page.getByRole('tab', { name: /Portfolio/, selected: true }).waitFor();
    release();
    await waitForReceipts(1);
    assert.deepEqual(statusAndSummary(receipts()), [['call-sync', 'stale', STALE]]);
    assert.equal(await confirmation(page).count(), 0);
    await panel(page).getByRole('region', { name: 'Action receipts' }).getByText(STALE, { exact: true }).waitFor();

    // Asked again on the screen it shows, the same action waits for the user and runs.
    await ask(page, 'refresh my portfolio');
    await confirmation(page)
      .getByText('Refreshes the portfolio snapshot shown in the app. Broker connections and stored holdings are kept.', { exact: true })
      .waitFor();
    const overviews = opCalls('portfolio.overview').length;
    await confirmation(page).getByRole('button', { name: 'Confirm' }).click();
    await waitForReceipts(2);
    assert.deepEqual(statusAndSummary(receipts().slice(1)), [['call-sync-2', 'confirmed', 'Portfolio snapshot refreshed.']]);
    assert.ok(opCalls('portfolio.overview').length > overviews, 'the overview was read again');
  });
});
