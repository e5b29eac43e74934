// Every wrapper through the real core-request client against the built
// stand-in core, over the Node fake host (no browser): each request crosses
// the host's route and query rules and the loopback exchange, and every
// answer the stand-in serves must decode with the interface's own schemas.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { call, cancelAll } from '../../src/core/client';
import type { CorvaneHost } from '../../src/bridge/host-transport';
import { ANSWER_SCHEMAS } from '../../src/ops/answer-schemas';
import { brokers } from '../../src/ops/broker-wrapper';
import { cannedAnswers } from '../support/canned-answers';
import { coreRows } from '../support/operation-calls';
import { FakeHost } from '../../e2e/support/fake-host.mjs';
import { startStandin } from '../../e2e/support/standin.mjs';

interface Standin {
  connection: unknown;
  stop: () => Promise<void>;
}
type Scenario = { default: { answers: Record<string, string | string[]> } };

/** Starts the stand-in and routes the page's host calls to a fake host backed by it. */
async function serveFrom(scenario?: Scenario): Promise<Standin> {
  if (!process.env['CORVANE_STANDIN']) {
    throw new Error('CORVANE_STANDIN is not set: point it at the built stand-in core (build/bin/runtime/corvaned/corvaned).');
  }
  const core = (await startStandin(scenario ? { scenario } : {})) as Standin;
  const host = new FakeHost();
  host.useCore(core.connection);
  const bridge: CorvaneHost = {
    invoke: async (command, argsJson) => {
      const answer = (await host.invoke('main', command, argsJson, () => undefined)) as { ok: boolean; json: string };
      if (answer.ok) return answer.json;
      throw answer.json;
    },
    setEventSink: () => undefined,
  };
  (globalThis as unknown as { window: { __corvaneHost: CorvaneHost } }).window = { __corvaneHost: bridge };
  cancelAll();
  return core;
}

describe('every wrapper on the stand-in core', () => {
  let core: Standin | undefined;
  beforeAll(async () => {
    core = await serveFrom();
  });
  afterAll(async () => {
    await core?.stop();
  });

  it.each(coreRows.map((row) => [row.fn, row] as const))('%s', async (_fn, row) => {
    await expect(row.call()).resolves.toBeDefined();
  });
});

describe('every canned answer, served live', () => {
  // Each op answers its files in turn: every variant once per schema that reads the op.
  const sequences: Record<string, string[]> = {};
  const plan: { op: string; file: string; schema: number }[] = [];
  for (const answer of cannedAnswers()) {
    const schemas = ANSWER_SCHEMAS[answer.op] ?? [];
    schemas.forEach((_schema, index) => {
      (sequences[answer.op] ??= []).push(answer.variant ?? 'default');
      plan.push({ op: answer.op, file: answer.file, schema: index });
    });
  }

  let core: Standin | undefined;
  beforeAll(async () => {
    core = await serveFrom({ default: { answers: sequences } });
  });
  afterAll(async () => {
    await core?.stop();
  });

  it('covers every file', () => {
    expect(new Set(plan.map((step) => step.file)).size).toBe(cannedAnswers().length);
  });

  // In order: each request takes the next answer of its op's sequence.
  it.each(plan.map((step) => [step.file, step.schema, step] as const))('%s (schema %i) decodes', async (_file, _index, step) => {
    const schema = ANSWER_SCHEMAS[step.op]?.[step.schema];
    if (!schema) throw new Error(`no schema for ${step.op}`);
    const answer = await call(step.op, schema);
    expect([200, 400]).toContain(answer.status);
  });
});

describe('a broker sync polled on the stand-in', () => {
  let core: Standin | undefined;
  beforeAll(async () => {
    core = await serveFrom({ default: { answers: { 'brokers.sync': 'running', 'brokers.syncStatus': ['running', 'complete'] } } });
  });
  afterAll(async () => {
    await core?.stop();
  });

  it('runs, then completes', async () => {
    await expect(brokers.sync({ connectionId: 'conn-zerodha-1', confirmEmpty: false })).resolves.toMatchObject({
      ok: true,
      status: 'complete',
    });
  });
});
