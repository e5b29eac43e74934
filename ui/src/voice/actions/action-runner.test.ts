import { describe, expect, it } from 'vitest';
import type { VoiceReceipt } from '../../ops/voice-ops';
import { ActionRunner } from './action-runner';
import type { ClientActionCall } from './validate-action';

const REVISION = 'sha256:' + '1'.repeat(64);
const call = (action_id: string, call_id: string, args: Record<string, unknown> = {}, context_revision = REVISION): ClientActionCall => ({
  action_id,
  call_id,
  context_revision,
  arguments: args,
});

function rig(options: { revision?: string; execute?: (c: ClientActionCall) => Promise<string>; receiptFails?: boolean } = {}) {
  const receipts: VoiceReceipt[] = [];
  const executed: string[] = [];
  let current = true;
  const runner = new ActionRunner({
    sessionId: 's-1',
    freshRevision: async () => options.revision ?? REVISION,
    execute: async (c) => {
      executed.push(c.call_id);
      return options.execute ? options.execute(c) : `ran ${c.action_id}`;
    },
    sendReceipt: async (_sessionId, receipt) => {
      if (options.receiptFails) throw new Error('offline');
      receipts.push(receipt);
    },
    current: () => current,
    now: () => new Date('2026-12-13T00:00:00Z'),
  });
  return { runner, receipts, executed, end: () => (current = false) };
}

describe('applying client actions', () => {
  it('runs a safe action and reports it executed', async () => {
    const { runner, receipts, executed } = rig({ execute: async () => 'Opened INFY on NSE.' });
    expect(await runner.apply(call('app_open_holding', 'c1', { symbol: 'INFY' }))).toBe('reported');
    expect(executed).toEqual(['c1']);
    expect(receipts).toEqual([
      { call_id: 'c1', action_id: 'app_open_holding', status: 'executed', summary: 'Opened INFY on NSE.', timestamp: '2026-12-13T00:00:00.000Z' },
    ]);
    expect(runner.receipts).toEqual(['Opened INFY on NSE.']);
  });

  it('denies an address, reports a repeated call id as duplicate, and never runs either', async () => {
    const { runner, receipts, executed } = rig();
    await runner.apply(call('app_navigate', 'c1', { target: 'https://x' }));
    await runner.apply(call('app_navigate', 'c1', { target: 'chat' }));
    expect(executed).toEqual([]);
    expect(receipts.map((r) => [r.status, r.summary])).toEqual([
      ['denied', 'This action is unknown, invalid, or already handled.'],
      ['duplicate', 'This action is unknown, invalid, or already handled.'],
    ]);
  });

  it('holds an action for confirmation even when the core says none is needed, then confirms it', async () => {
    const { runner, receipts, executed } = rig();
    expect(await runner.apply(call('chat_clear_history', 'c1'))).toBe('confirm');
    expect(runner.pending?.call_id).toBe('c1');
    expect(await runner.apply(call('chat_clear_history', 'c1'))).toBe('skipped');
    expect(receipts).toEqual([]);
    await runner.apply(call('chat_clear_history', 'c1'), true);
    expect(executed).toEqual(['c1']);
    expect(receipts.map((r) => r.status)).toEqual(['confirmed']);
    expect(runner.pending).toBeNull();
  });

  it('reports a cancelled confirmation as denied with "Cancelled"', async () => {
    const { runner, receipts, executed } = rig();
    await runner.apply(call('portfolio_sync', 'c1'));
    await runner.cancel();
    expect(executed).toEqual([]);
    expect(receipts.map((r) => [r.status, r.summary])).toEqual([['denied', 'Cancelled']]);
    expect(runner.isHandled('c1')).toBe(true);
    expect(runner.receipts).toEqual(['Cancelled']);
  });

  it('reports a durable action as stale once the screen changed', async () => {
    const { runner, receipts, executed } = rig({ revision: 'sha256:other' });
    await runner.apply(call('portfolio_sync', 'c1'), true);
    expect(executed).toEqual([]);
    expect(receipts.map((r) => [r.status, r.summary])).toEqual([
      ['stale', 'The screen or active research changed. Ask again before applying this action.'],
    ]);
  });

  it('reports a failed execution as denied with its message, and a lost receipt once', async () => {
    const failing = rig({ execute: async () => Promise.reject(new Error('That section is not available.')) });
    await failing.runner.apply(call('app_navigate', 'c1', { target: 'nowhere' }));
    expect(failing.receipts.map((r) => [r.status, r.summary])).toEqual([['denied', 'That section is not available.']]);

    const lost = rig({ receiptFails: true });
    await lost.runner.apply(call('app_navigate', 'c1', { target: 'chat' }));
    expect(lost.runner.receiptError).toBe('The action result could not be recorded. It will not be repeated automatically.');
    await lost.runner.apply(call('app_navigate', 'c1', { target: 'chat' }));
    expect(lost.executed).toEqual(['c1']);
  });

  it('drops the outcome of work that is no longer current', async () => {
    const r = rig();
    r.end();
    expect(await r.runner.apply(call('app_navigate', 'c1', { target: 'chat' }))).toBe('skipped');
    expect(r.executed).toEqual([]);
    expect(r.receipts).toEqual([]);
  });
});
