import { describe, expect, it } from 'vitest';
import { ACTION_TABLE, ALLOWED_ACTION_IDS, actionButtonText } from './action-table';
import { confirmationArguments, confirmationDescription, confirmationTitle } from './confirmation';
import { receiptSummary } from './receipt';
import { checkAction, REFUSED_SUMMARY, STALE_SUMMARY, type ClientActionCall } from './validate-action';

const REVISION = 'sha256:' + 'a'.repeat(64);
const call = (action_id: string, args: Record<string, unknown> = {}, extra: Partial<ClientActionCall> = {}): ClientActionCall => ({
  action_id,
  call_id: 'call-1',
  context_revision: REVISION,
  arguments: args,
  ...extra,
});

describe('the action table', () => {
  it('holds the 14 actions in order with their risk, keys, confirmation and label', () => {
    expect(
      ACTION_TABLE.map((a) => [a.id, a.risk, a.keys.join(','), a.optional.join(','), a.confirm, a.label]),
    ).toEqual([
      ['app_navigate', 'none', 'target', '', false, 'Open section'],
      ['app_open_holding', 'none', 'symbol', '', false, 'Open holding'],
      ['app_open_dossier', 'none', 'subject', '', false, 'Open dossier'],
      ['app_apply_filter', 'none', 'target,value', '', false, 'Apply filter'],
      ['research_open_result', 'none', 'job_id', '', false, 'Open research results'],
      ['research_start', 'costly', 'subject', 'lens', false, 'Open research brief'],
      ['provider_recheck', 'network', 'provider', '', true, 'Recheck providers'],
      ['portfolio_sync', 'durable', '', '', true, 'Refresh portfolio'],
      ['research_submit_brief', 'durable', 'subject', '', true, 'Review decision brief'],
      ['research_submit_input', 'durable', 'subject', 'field', true, 'Review evidence form'],
      ['research_restart', 'destructive', 'subject', '', true, 'Restart research revision'],
      ['research_redo_stage', 'destructive', 'subject,stage', '', true, 'Review stage to redo'],
      ['report_export', 'durable', 'subject', '', true, 'Review report export'],
      ['chat_clear_history', 'destructive', '', '', true, 'Clear chat history'],
    ]);
    expect(ALLOWED_ACTION_IDS).toHaveLength(14);
  });

  it.each([
    ['app_navigate', false, 'Open section'],
    ['chat_clear_history', true, 'Clear chat history · handled'],
    ['place_order', false, 'Review unavailable action'],
    ['place_order', true, 'Review unavailable action · handled'],
  ])('the button of %s (handled %s) reads %j', (id, handled, text) => {
    expect(actionButtonText(id, handled)).toBe(text);
  });
});

describe('checking a proposed action', () => {
  const none = new Set<string>();
  it.each<[string, ClientActionCall, string]>([
    ['an unknown action', call('place_order', { symbol: 'INFY' }), 'denied'],
    ['an unknown argument', call('app_navigate', { target: 'chat', extra: 'x' }), 'denied'],
    ['a number argument', call('app_open_holding', { symbol: 5 }), 'denied'],
    ['an address', call('app_navigate', { target: 'https://x' }), 'denied'],
    ['an address in capitals', call('app_navigate', { target: 'HTTP://x' }), 'denied'],
    ['a file address', call('app_open_dossier', { subject: 'File:/etc/passwd' }), 'denied'],
    ['a control character', call('app_open_dossier', { subject: 'TCS\n' }), 'denied'],
    ['301 characters', call('app_open_dossier', { subject: 'x'.repeat(301) }), 'denied'],
    ['a missing key', call('app_apply_filter', { target: 'portfolio' }), 'denied'],
    ['a blank key', call('research_redo_stage', { subject: 'TCS', stage: '  ' }), 'denied'],
    ['an empty call id', call('app_navigate', { target: 'chat' }, { call_id: '' }), 'denied'],
    ['300 characters', call('app_open_dossier', { subject: '\u{1F600}'.repeat(300) }), 'execute'],
    ['an optional key left out', call('research_start', { subject: 'TCS' }), 'execute'],
    ['an optional key given', call('research_start', { subject: 'TCS', lens: 'value' }), 'execute'],
    ['a stale revision without risk', call('app_navigate', { target: 'chat' }, { context_revision: 'old' }), 'execute'],
    ['a stale costly action', call('research_start', { subject: 'TCS' }, { context_revision: 'old' }), 'stale'],
    ['a stale durable action', call('portfolio_sync', {}, { context_revision: 'old' }), 'stale'],
    ['an action to confirm', call('chat_clear_history'), 'confirm'],
    ['an invalid action to confirm', call('chat_clear_history', { all: 'yes' }), 'denied'],
  ])('%s: %s', (_name, proposed, outcome) => {
    expect(checkAction(proposed, none, REVISION, false).outcome).toBe(outcome);
  });

  it('refuses a handled call id as a duplicate, before staleness', () => {
    const handled = new Set(['call-1']);
    expect(checkAction(call('portfolio_sync', {}, { context_revision: 'old' }), handled, REVISION, false)).toEqual({
      outcome: 'duplicate',
      summary: REFUSED_SUMMARY,
    });
    expect(checkAction(call('app_navigate', { target: 'x', y: '1' }), handled, REVISION, false)).toEqual({
      outcome: 'denied',
      summary: REFUSED_SUMMARY,
    });
  });

  it('gives the stale summary, and a confirmed request executes', () => {
    expect(checkAction(call('report_export', { subject: 'TCS' }, { context_revision: 'old' }), new Set(), REVISION, true)).toEqual({
      outcome: 'stale',
      summary: STALE_SUMMARY,
    });
    expect(checkAction(call('chat_clear_history'), new Set(), REVISION, true).outcome).toBe('execute');
  });
});

describe('the confirmation panel', () => {
  it.each<[ClientActionCall, string]>([
    [call('portfolio_sync'), 'Refreshes the portfolio snapshot shown in the app. Broker connections and stored holdings are kept.'],
    [call('provider_recheck', { provider: 'kite' }), 'Re-probes the configured data provider. No credentials move; the capability cache refreshes.'],
    [
      call('research_restart', { subject: 'TCS' }),
      'Restarts research for TCS from stage 1. The old revision is kept and stays readable — nothing is deleted.',
    ],
    [
      call('research_redo_stage', { subject: 'TCS', stage: 'financials' }),
      'Opens stage financials for TCS so you can review it before redoing it. Redoing it may invalidate later stages.',
    ],
    [call('research_submit_brief', { subject: 'INFY' }), 'Opens the structured research brief for INFY for you to review and confirm.'],
    [call('research_submit_input', { subject: 7 }), 'Opens the pending research input form for the subject.'],
    [call('report_export', { subject: 'TCS' }), 'Opens the report export form. Review the destination and optional delivery before saving.'],
    [call('chat_clear_history'), 'Deletes the durable chat transcript. Facts and research dossiers stay.'],
    [call('app_navigate', { target: 'chat' }), 'Confirms app_navigate.'],
  ])('%#: describes %o', (proposed, description) => {
    expect(confirmationDescription(proposed)).toBe(description);
  });

  it('titles the action and lists its arguments sorted by name', () => {
    const proposed = call('research_redo_stage', { subject: 'TCS', stage: 'financials', Alpha: 'x' });
    expect(confirmationTitle(proposed)).toBe('Confirm research_redo_stage');
    expect(confirmationArguments(proposed)).toEqual(['Alpha: x', 'stage: financials', 'subject: TCS']);
  });
});

describe('receipt summaries', () => {
  it('are well formed and cut to 300 scalar values without splitting a pair', () => {
    expect(receiptSummary('Opened INFY on NSE.')).toBe('Opened INFY on NSE.');
    expect(receiptSummary('\u{1F600}'.repeat(301))).toBe('\u{1F600}'.repeat(300));
    expect(receiptSummary('a\uD800')).toBe('a\uFFFD');
  });
});
