import { beforeEach, describe, expect, it, onTestFailed } from 'vitest';
import { BridgeError } from '../../../src/core/bridge-error';
import { cancelAll } from '../../../src/core/client';
import { findRoute } from '../../../src/core/routes';
import { brokers } from '../../../src/ops/broker-wrapper';
import { operations } from '../../../src/ops/operations';
import { voiceOps } from '../../../src/ops/voice-ops';
import { coreRows, hostRows } from '../../support/operation-calls';

const ops = operations;
import { callLog, maskSecrets } from '../../support/call-log';
import { defaultAnswer } from '../../support/canned-answers';
import { FakeHostBridge } from '../../support/fake-host';

let host: FakeHostBridge;
beforeEach(() => {
  cancelAll();
  host = new FakeHostBridge().install();
  // Each op answers its default canned answer, so every wrapper also decodes a real answer.
  host.handle('core_request', (args) => {
    const answer = defaultAnswer(String(args['operation']));
    return [answer.status, answer.body];
  });
  onTestFailed(() => {
    console.error(`host calls:\n${callLog(host.calls)}`);
  });
});

/** Compares what was sent as JSON text (member order pinned); secrets are compared without printing them. */
function expectSent(sent: unknown, expected: unknown) {
  expect(JSON.stringify(maskSecrets(sent))).toBe(JSON.stringify(maskSecrets(expected)));
  expect(JSON.stringify(sent) === JSON.stringify(expected), 'the masked members were sent as given').toBe(true);
}

describe('the requests of all 81 functions', () => {
  it('the tables cover every function of the operations object and the broker wrapper', () => {
    const named = [
      ...Object.keys(operations),
      ...Object.keys(brokers).map((name) => `brokers.${name}`),
      ...Object.keys(voiceOps).map((name) => `voice.${name}`),
    ].sort();
    expect(coreRows).toHaveLength(81);
    expect(hostRows).toHaveLength(3);
    expect([...coreRows, ...hostRows].map((row) => row.fn).sort()).toEqual(named);
    // brokers.syncStatus is reached only by the sync's poll.
    expect(new Set(coreRows.map((row) => row.op)).size).toBe(78);
  });

  it.each(coreRows.map((row) => [row.fn, row] as const))('%s sends its op, query and body, and decodes its answer', async (_fn, row) => {
    const route = findRoute(row.op);
    expect(route, 'the route list holds the op').toBeDefined();
    for (const key of Object.keys(row.query ?? {})) expect(route?.query).toContain(key);

    await expect(row.call()).resolves.toBeDefined();
    const sent = host.callsOf('core_request');
    expect(sent).toHaveLength(1);
    const args = sent[0]?.args ?? {};
    expect(args['operation']).toBe(row.op);
    expectSent(args['query'], row.query);
    expectSent(args['body'], row.body);
  });

  it.each(coreRows.filter((row) => row.signal).map((row) => [row.fn, row] as const))('%s passes the caller’s abort signal on', async (_fn, row) => {
    const controller = new AbortController();
    controller.abort();
    const error = await row.call(controller.signal).catch((caught: unknown) => caught);
    expect(error).toBeInstanceOf(BridgeError);
    expect((error as BridgeError).kind).toBe('cancelled');
    expect(host.callsOf('core_request')).toEqual([]);
  });

  it('the call log printed on failure masks statement passwords, documents and holdings files', async () => {
    await brokers.previewStatement({ connectionId: 'c', documentBase64: 'JVBERi0xLjcK', password: 'made-up-secret' });
    await ops.portfolioSyncCsv('symbol,qty\nINFY,120\n');
    await brokers.preview({ connectionId: 'c', csv: 'isin,qty\nINE009A01021,5\n', columns: { qty: 'Quantity' } });
    const log = callLog(host.calls);
    for (const secret of ['made-up-secret', 'JVBERi0xLjcK', 'INFY,120', 'INE009A01021']) expect(log).not.toContain(secret);
    expect(log.match(/«masked»/g)).toHaveLength(4);
    expect(log).toContain('"columns":{"qty":"Quantity"}');
  });

  it('the call log masks plugin keys, MCP credentials, PDF contents and gateway tokens', () => {
    const log = callLog([
      { command: 'plugin_install', args: { preview: { ok: true }, key: 'made-up-key' } },
      { command: 'plugin_preview', args: { body: { credential: 'made-up-credential', url: 'https://m.example' } } },
      { command: 'import_pdf', args: { answer: { name: 'a.pdf', content_b64: 'JVBERi0xLjcK' } } },
      { command: 'secret_set_many', args: { scope: 'gateway', values: { TELEGRAM_BOT_TOKEN: 'made-up-token', EMAIL_PASSWORD: 'made-up-password', IRC_SHARED_SECRET: 'made-up-shared', TELEGRAM_OPERATOR_ID: '42' } } },
    ]);
    for (const secret of ['made-up-key', 'made-up-credential', 'JVBERi0xLjcK', 'made-up-token', 'made-up-password', 'made-up-shared']) expect(log).not.toContain(secret);
    expect(log).toContain('"TELEGRAM_OPERATOR_ID":"42"');
  });

  it('chat passes its own request id on', async () => {
    await operations.chat('hello', { sessionId: 'banks-q4', requestId: 4242 });
    expect(host.callsOf('core_request')[0]?.args).toMatchObject({ requestId: 4242, body: { message: 'hello', session_id: 'banks-q4' } });
  });

  it.each(hostRows.map((row) => [row.fn, row] as const))('%s sends its host command', async (_fn, row) => {
    await row.call();
    const sent = host.callsOf(row.command);
    expect(sent).toHaveLength(1);
    expect(sent[0]?.args).toEqual(row.args);
  });

  it.each([
    { name: 'chatHistory leaves before_id out when none is given', call: () => ops.chatHistory('default', { limit: 50 }), query: { limit: '50', session_id: 'default' } },
    { name: 'providerCapability sends no query unless forced', call: () => ops.providerCapability(), query: null },
    { name: 'marketChart leaves benchmark and the optional members out', call: () => ops.marketChart({ symbol: 'TCS', range: '6m' }), query: { symbol: 'TCS', range: '6m' } },
    { name: 'marketMoveReport with nothing given sends an empty query', call: () => ops.marketMoveReport(), query: {} },
    { name: 'brokers.search leaves cursor out when none', call: () => brokers.search({ q: '', includeRegistrations: false }), query: { q: '', limit: 20, include_registrations: false } },
    { name: 'brokers.search sends a cursor when given', call: () => brokers.search({ q: 'up', cursor: 20, includeRegistrations: false }), query: { q: 'up', cursor: 20, limit: 20, include_registrations: false } },
  ])('$name', async ({ call, query }) => {
    await call();
    expectSent(host.callsOf('core_request')[0]?.args['query'], query);
  });

  it.each([
    { name: 'marketMoveRun without force leaves force out', call: () => ops.marketMoveRun('close'), body: { trigger: 'close' } },
    { name: 'setBrief without an override leaves override_brief and override_reason out', call: () => ops.setBrief({ subject: 'TCS', question: 'Q?', falsifiers: [], approved: false }), body: { subject: 'TCS', question: 'Q?', research_question: 'Q?', edge_sentence: 'Q?', falsifiers: [], approved: false, brief: { research_question: 'Q?', edge_sentence: 'Q?', falsifiers: [] } } },
    { name: 'setBrief overriding without a reason still marks the override', call: () => ops.setBrief({ subject: 'TCS', question: 'Q?', falsifiers: [], approved: true, override: true }), body: { subject: 'TCS', question: 'Q?', research_question: 'Q?', edge_sentence: 'Q?', falsifiers: [], approved: true, brief: { research_question: 'Q?', edge_sentence: 'Q?', falsifiers: [] }, override_brief: true } },
    { name: 'newsGather leaves symbol out when none', call: () => ops.newsGather('macro', { silent: true }), body: { market: 'macro', silent: true, lookback_hours: 24, topics: [], max_items: 25 } },
    { name: 'openDossier leaves exchange out when none', call: () => ops.openDossier('TCS'), body: { subject: 'TCS' } },
    { name: 'a planning parameter named op replaces the operation, as the body is built', call: () => ops.planningCompute('rebalance', { op: 'sip_plan' }), body: { op: 'sip_plan' } },
  ])('$name', async ({ call, body }) => {
    await call();
    expectSent(host.callsOf('core_request')[0]?.args['body'], body);
  });
});
