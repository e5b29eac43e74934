import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BridgeError } from '../../../src/core/bridge-error';
import { cancelAll } from '../../../src/core/client';
import { brokerErrorText, brokers, SYNC_STILL_RUNNING } from '../../../src/ops/broker-wrapper';
import { operations } from '../../../src/ops/operations';
import { appStore } from '../../../src/store/app-store';
import { cannedAnswers } from '../../support/canned-answers';
import { FakeHostBridge } from '../../support/fake-host';

let host: FakeHostBridge;
beforeEach(() => {
  cancelAll();
  host = new FakeHostBridge().install();
});
afterEach(() => {
  vi.useRealTimers();
});

/** Answers core_request from a named canned answer: `op` or `op.variant`. */
function serve(answers: Record<string, string | string[]>) {
  const files = cannedAnswers();
  const served = new Map<string, number>();
  host.handle('core_request', (args) => {
    const op = String(args['operation']);
    const choice = answers[op];
    const count = served.get(op) ?? 0;
    served.set(op, count + 1);
    const variant = Array.isArray(choice) ? choice[Math.min(count, choice.length - 1)] : choice;
    const file = files.find((answer) => answer.op === op && answer.variant === (variant ?? null));
    if (!file) throw new Error(`no canned answer ${op}.${variant}`);
    return [file.status, file.body];
  });
}

const failureOf = (run: Promise<unknown>) => run.then(() => { throw new Error('expected a failure'); }, (error: unknown) => error as Error);

describe('wrappers that word their own failures', () => {
  it.each([
    { name: 'a news refresh answered ok false', answers: { 'news.gather': 'failed' }, run: () => operations.newsGather('india'), message: 'The news refresh failed. Saved stories are still available.' },
    { name: 'a Telegram change refused with a code (a 400 answer)', answers: { 'news.telegramSet': 'refused' }, run: () => operations.setTelegram({ folder: '/x' }), message: 'Not saved: folder not found.' },
    { name: 'a Telegram change refused without a code', answers: { 'news.telegramSet': 'nocode' }, run: () => operations.setTelegram({}), message: 'Not saved: the core refused the change.' },
    { name: 'evidence requests answered ok false', answers: { 'research.inputs': 'failed' }, run: () => operations.researchInputs(), message: 'Could not load evidence requests. Try again.' },
    { name: 'a broker sync whose session expired', answers: { 'brokers.sync': 'expired' }, run: () => brokers.sync({ connectionId: 'c', confirmEmpty: false }), message: 'The session has expired. Reconnect with a current broker token.' },
    { name: 'a broker answer with ok false and no error', answers: { 'brokers.sync': 'unavailable' }, run: () => brokers.sync({ connectionId: 'c', confirmEmpty: false }), message: 'Could not complete this request (broker unavailable). Previous holdings were kept.' },
    { name: 'a commit refused for a custody overlap', answers: { 'brokers.importCommit': 'overlap' }, run: () => brokers.commit({ connectionId: 'c', previewId: 'p', confirmEmpty: false, confirmOverlap: false }), message: 'Choose the CSV again to refresh its preview and review assets that also appear in another account.' },
    { name: 'a statement preview refused with an unlisted code', answers: { 'brokers.importPreview': 'locked' }, run: () => brokers.previewStatement({ connectionId: 'c', documentBase64: '', password: 'made-up' }), message: 'Could not complete this request (statement password incorrect). Previous holdings were kept.' },
  ])('$name', async ({ answers, run, message }) => {
    serve(answers);
    const error = await failureOf(run());
    expect(error).not.toBeInstanceOf(BridgeError);
    expect(error.message).toBe(message);
  });

  it.each([
    ['authentication_required', 'The session has expired. Reconnect with a current broker token.'],
    ['account_mismatch', 'This token belongs to a different account. Use the original account.'],
    ['incomplete_snapshot', 'The broker response was incomplete. Your previous holdings were kept.'],
    ['empty_confirmation_required', 'Confirm that this account is empty before clearing previous holdings.'],
    ['custody_overlap_confirmation_required', 'Choose the CSV again to refresh its preview and review assets that also appear in another account.'],
    ['permission_denied', 'The broker denied access. Check API eligibility, subscription and IP requirements.'],
    ['holding_components_unqualified', 'This account has unsettled or margin-funded holdings that this connector cannot yet normalize. Use a reviewed CSV import; previous holdings were kept.'],
    ['rate_limited_by_broker', 'Could not complete this request (rate limited by broker). Previous holdings were kept.'],
  ])('broker code %s reads as its sentence', (code, sentence) => {
    expect(brokerErrorText(code)).toBe(sentence);
  });
});

describe('answers handed back, not raised', () => {
  it.each([
    { name: 'a statements upload refused with 400', answers: { 'fundamentals.statements': 'refused' }, run: () => operations.ingestStatements({}), status: 400, member: 'error_code', value: 'unreadable_period' },
    { name: 'an evidence submission refused with 400', answers: { 'research.inputSubmit': 'refused' }, run: () => operations.submitResearchInput({}), status: 400, member: 'ok', value: false },
    { name: 'a macro sheet refused with 400', answers: { 'research.macroSheet': 'refused' }, run: () => operations.recordMacroSheet({}), status: 400, member: 'error_code', value: 'unknown_driver' },
    { name: 'a planning refusal with 400', answers: { 'planning.compute': 'refused' }, run: () => operations.planningCompute('position_size'), status: 400, member: 'error_code', value: 'missing_param' },
    { name: 'an accepted statements upload', answers: {}, run: () => operations.ingestStatements({}), status: 200, member: 'written', value: 46 },
  ])('$name', async ({ answers, run, status, member, value }) => {
    serve(answers);
    const answer = (await run()) as { status: number; data: Record<string, unknown> };
    expect(answer.status).toBe(status);
    expect(answer.data[member]).toEqual(value);
  });

  it.each([
    { name: 'a market-move run refused by the spend guard (400)', variant: 'refused', expected: { ok: false, error_code: 'spend_guard' } },
    { name: 'a market-move run started', variant: undefined, expected: { ok: true, id: 8, status: 'running' } },
  ])('$name', async ({ variant, expected }) => {
    serve(variant ? { 'marketMove.run': variant } : {});
    await expect(operations.marketMoveRun('manual')).resolves.toMatchObject(expected);
  });

  it('a market-move report refused with 400 comes back as an answer without a report', async () => {
    serve({ 'marketMove.report': 'refused' });
    const answer = await operations.marketMoveReport({ sessionDate: '2026-03-14' });
    expect([answer.ok, answer.report]).toEqual([false, undefined]);
  });
});

describe('the broker sync poll', () => {
  const request = { connectionId: 'conn-zerodha-1', confirmEmpty: false };
  const polls = () => host.callsOf('core_request').filter((c) => c.args['operation'] === 'brokers.syncStatus');

  it('polls once a second until the sync completes, with the connection and sync ids', async () => {
    vi.useFakeTimers();
    serve({ 'brokers.sync': 'running', 'brokers.syncStatus': ['running', 'running', 'complete'] });
    const done = brokers.sync(request);
    await vi.advanceTimersByTimeAsync(3_000);
    await expect(done).resolves.toMatchObject({ ok: true, status: 'complete', applied: 3 });
    expect(polls()).toHaveLength(3);
    expect(polls()[0]?.args['query']).toEqual({ connection_id: 'conn-zerodha-1', sync_id: 'sync-41' });
  });

  it('gives up after 45 polls that are still running', async () => {
    vi.useFakeTimers();
    serve({ 'brokers.sync': 'running', 'brokers.syncStatus': 'running' });
    const done = failureOf(brokers.sync(request));
    await vi.advanceTimersByTimeAsync(46_000);
    expect((await done).message).toBe(SYNC_STILL_RUNNING);
    expect(polls()).toHaveLength(45);
  });

  it('an abort during the second wait ends it at once and sends no third poll', async () => {
    vi.useFakeTimers();
    serve({ 'brokers.sync': 'running', 'brokers.syncStatus': 'running' });
    const controller = new AbortController();
    const done = failureOf(brokers.sync(request, controller.signal));
    await vi.advanceTimersByTimeAsync(1_500);
    expect(polls()).toHaveLength(1);
    controller.abort();
    const error = await done;
    expect([error instanceof BridgeError, (error as BridgeError).kind]).toEqual([true, 'cancelled']);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(polls()).toHaveLength(1);
  });

  it.each([
    { name: 'a sign-out (the session generation changes)', interrupt: () => appStore.setState({ sessionGeneration: appStore.getState().sessionGeneration + 1 }) },
    { name: 'a cancel-all', interrupt: () => cancelAll() },
  ])('$name during a wait ends the poll with "cancelled"', async ({ interrupt }) => {
    vi.useFakeTimers();
    serve({ 'brokers.sync': 'running', 'brokers.syncStatus': 'running' });
    const done = failureOf(brokers.sync(request));
    await vi.advanceTimersByTimeAsync(1_500);
    interrupt();
    await vi.advanceTimersByTimeAsync(1_000);
    expect((await done as BridgeError).kind).toBe('cancelled');
    expect(polls()).toHaveLength(1);
  });
});
