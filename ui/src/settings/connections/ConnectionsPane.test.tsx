import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeHostBridge } from '../../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../../tests/support/render-app';
import { appStore } from '../../store/app-store';
import { ConnectionsPane } from './ConnectionsPane';

let host: FakeHostBridge;
type Op = (body: Record<string, unknown>, query: Record<string, unknown>) => unknown;
let ops: Record<string, Op>;

const profile = (fields: Record<string, unknown> = {}) => ({
  broker_id: 'zerodha',
  display_name: 'Zerodha Kite',
  registration_ids: [],
  implementation_state: 'released',
  api_evidence: 'documented',
  connect_enabled: true,
  production_verified: true,
  available_actions: ['connect', 'import_csv'],
  api_access_price: 'INR 500 per month',
  market_data_price: 'Included',
  onboarding: 'Create a Kite Connect app.',
  checked_on: '2026-02-01',
  sources: ['https://kite.example.com/docs', 'http://plain.example.com'],
  credential_fields: [{ key: 'api_key', label: 'API key', required: true }],
  capabilities: { holdings: 'full' },
  ...fields,
});
const connection = (fields: Record<string, unknown> = {}) => ({
  connection_id: 'c-new',
  broker_id: 'zerodha',
  connection_kind: 'api',
  label: 'Zerodha Kite',
  account_display: '',
  status: 'pending',
  ...fields,
});

let stored: Array<ReturnType<typeof connection>>;

beforeEach(() => {
  stored = [connection({ connection_id: 'c1', label: 'Zerodha', account_display: 'ZX•••34', status: 'connected' })];
  ops = {
    'brokers.connections': () => ({ ok: true, connections: stored }),
    'brokers.detail': (_, query) => ({ ok: true, broker: profile({ broker_id: query['broker_id'] }) }),
    'brokers.search': (_, query) => ({ ok: true, brokers: [profile()], total: 45, next_cursor: Number(query['cursor'] ?? 0) + 20 }),
    'brokers.create': (body) => {
      const made = connection({ connection_kind: body['connection_kind'], label: body['label'] });
      stored = [...stored, made];
      return { ok: true, connection: made };
    },
    'brokers.sync': () => ({ ok: true, status: 'complete', applied: 3 }),
    'brokers.importPreview': () => ({ ok: true, preview_id: 'p1', resource: 'holdings', count: 0, unknown_cost_count: 0, holdings: [] }),
    'brokers.importCommit': () => ({ ok: true, applied: 0 }),
    'gateway.state': () => ({ ok: true, channels: { telegram: { configured: true, connected: true }, whatsapp: { connected: true } } }),
    'gateway.reload': () => ({ ok: true }),
    'portfolio.state': () => ({ ok: true, holdings: [{ symbol: 'INFY', venue: 'manual' }], venues: [] }),
    'portfolio.manualReview': () => ({ ok: true, revision: 'r1', required: false, books: [] }),
    'portfolio.syncCsv': () => ({ ok: true, added: 2 }),
    'portfolio.syncBroker': () => ({ ok: true }),
  };
  host = resetApp({ phase: 'shell', selection: 'settings', settingsPane: 'connections', session: { email: 'a@example.com', provider: 'google', exp: 1 }, conn: 'connected', coreState: 'ready' });
  host.handle('core_request', (args) => {
    const op = ops[String(args['operation'])];
    if (!op) return [200, { ok: true }];
    return [200, op((args['body'] ?? {}) as Record<string, unknown>, (args['query'] ?? {}) as Record<string, unknown>)];
  });
  host.handle('secret_status', (args) => ({
    scope: args['scope'],
    secrets: (args['names'] as string[]).map((name) => ({ name, present: ['PORTFOLIO_KITE_API_KEY', 'TELEGRAM_ENABLED', 'TELEGRAM_BOT_TOKEN'].includes(name), enabled: true })),
  }));
  host.handle('kite_status', () => ({ connected: false, fresh: false, pinned: false }));
  host.handle('gateway_values', () => ({ TELEGRAM_OPERATOR_ID: '42', TELEGRAM_ENABLED: '1' }));
});

const turns = async (count = 8) => {
  await act(async () => {
    for (let turn = 0; turn < count; turn++) await settle();
  });
};

async function show() {
  const view = renderApp(<ConnectionsPane />);
  await turns();
  return view;
}

const opCalls = (op: string) => host.callsOf('core_request').filter((call) => call.args['operation'] === op);

const menu = async (row: string, entry: string) => {
  fireEvent.click(screen.getByRole('button', { name: `${row} actions` }));
  fireEvent.click(within(screen.getByRole('menu', { name: `${row} actions` })).getByRole('menuitem', { name: entry }));
  await turns();
};

async function openNewBroker(fields: Record<string, unknown> = {}) {
  ops['brokers.search'] = () => ({ ok: true, brokers: [profile(fields)], total: 1, next_cursor: null });
  ops['brokers.detail'] = () => ({ ok: true, broker: profile(fields) });
  fireEvent.click(screen.getByRole('button', { name: 'Add a broker…' }));
  await waitFor(() => screen.getByRole('button', { name: `Add ${String(fields['display_name'] ?? 'Zerodha Kite')}` }));
  fireEvent.click(screen.getByRole('button', { name: `Add ${String(fields['display_name'] ?? 'Zerodha Kite')}` }));
  await turns();
}

describe('broker accounts', () => {
  it('lists connections, and asks to start the engine while offline', async () => {
    const view = await show();
    expect(screen.getByRole('group', { name: 'Zerodha, on' })).toBeTruthy();
    expect(screen.getByText('ZX•••34 · connected')).toBeTruthy();
    view.unmount();
    resetApp({ conn: 'disconnected' });
    renderApp(<ConnectionsPane />);
    await turns();
    expect(screen.getByText('Start the local engine to browse and connect brokers.')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Add a broker…' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('searches after the pause, pages forward and never back below 0', async () => {
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Add a broker…' }));
    await waitFor(() => expect(opCalls('brokers.search')).toHaveLength(1));
    const dialog = screen.getByRole('dialog', { name: 'Add a broker' });
    fireEvent.change(within(dialog).getByRole('searchbox', { name: 'Search brokers' }), { target: { value: 'zer' } });
    expect(opCalls('brokers.search')).toHaveLength(1);
    await waitFor(() => expect(opCalls('brokers.search').map((call) => call.args['query'])).toContainEqual({ q: 'zer', cursor: 0, limit: 20, include_registrations: false }));
    await waitFor(() => expect((within(dialog).getByRole('button', { name: 'Next' }) as HTMLButtonElement).disabled).toBe(false));
    expect(within(dialog).getByText('45 matches')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Next' }));
    await waitFor(() => expect(opCalls('brokers.search').at(-1)?.args['query']).toMatchObject({ q: 'zer', cursor: 20 }));
    await waitFor(() => expect((within(dialog).getByRole('button', { name: 'Previous' }) as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Previous' }));
    await waitFor(() => expect((within(dialog).getByRole('button', { name: 'Previous' }) as HTMLButtonElement).disabled).toBe(true));
    fireEvent.click(within(dialog).getByRole('checkbox', { name: 'Include the full registration directory' }));
    await waitFor(() => expect(opCalls('brokers.search').at(-1)?.args['query']).toMatchObject({ cursor: 0, include_registrations: true }));
    expect(within(dialog).getByText(/^4,292 registration IDs from SEBI's 4 September 2026 snapshot/)).toBeTruthy();
  });
});

describe('the broker setup sheet', () => {
  it('creates nothing on opening, then an api connection for a login that needs an expected id', async () => {
    await show();
    await openNewBroker();
    const sheet = screen.getByRole('dialog', { name: 'Zerodha Kite' });
    expect(opCalls('brokers.create')).toEqual([]);
    expect(within(sheet).getByRole('button', { name: 'Official source · kite.example.com' })).toBeTruthy();
    expect(within(sheet).queryByText(/plain\.example\.com/)).toBeNull();
    const login = within(sheet).getByRole('button', { name: 'Open broker login' }) as HTMLButtonElement;
    expect(login.disabled).toBe(true);
    fireEvent.change(within(sheet).getByRole('textbox', { name: 'Expected broker account ID' }), { target: { value: ' AB1234 ' } });
    host.handle('broker_auth_begin', (args) => ({ ok: true, connection: connection({ connection_id: String(args['connectionId']), status: 'connected' }) }));
    fireEvent.click(login);
    await turns(12);
    expect(opCalls('brokers.create').map((call) => call.args['body'])).toEqual([{ broker_id: 'zerodha', label: 'Zerodha Kite', connection_kind: 'api' }]);
    expect(host.callsOf('broker_auth_begin')[0]?.args).toMatchObject({ connectionId: 'c-new', browser: true, useSaved: false, expectedAccount: 'AB1234', credentialFile: false });
    await waitFor(() => expect(within(sheet).getByText('Account verified. Synced 3 holdings.')).toBeTruthy());
  });

  it('cancels a running login when the sheet goes away, and the late answer adds nothing', async () => {
    const view = await show();
    await openNewBroker();
    let answer: (value: unknown) => void = () => undefined;
    host.handle('broker_auth_begin', () => new Promise((resolve) => (answer = resolve)));
    const sheet = screen.getByRole('dialog', { name: 'Zerodha Kite' });
    fireEvent.click(within(sheet).getByRole('button', { name: 'Verify and save credentials' }));
    await turns();
    const requestId = host.callsOf('broker_auth_begin')[0]?.args['requestId'];
    expect(typeof requestId).toBe('number');
    view.unmount();
    await turns();
    expect(host.callsOf('broker_auth_cancel').map((call) => call.args)).toEqual([{ requestId }]);
    answer({ ok: true, connection: connection({ status: 'connected' }) });
    await turns();
    expect(opCalls('brokers.sync')).toEqual([]);
  });

  it('keeps the verified account when the sync after it fails', async () => {
    ops['brokers.sync'] = () => ({ ok: false, error: 'authentication_required' });
    host.handle('broker_auth_begin', () => ({ ok: true, connection: connection({ status: 'connected' }) }));
    await show();
    await openNewBroker({ broker_id: 'dhan', display_name: 'Dhan' });
    const sheet = screen.getByRole('dialog', { name: 'Dhan' });
    expect(within(sheet).queryByRole('button', { name: 'Open broker login' })).toBeNull();
    fireEvent.click(within(sheet).getByRole('button', { name: 'Verify and save credentials' }));
    await turns(12);
    expect(within(sheet).getByRole('alert').textContent).toBe(
      'Account verified and saved, but holdings sync failed. The session has expired. Reconnect with a current broker token.',
    );
    expect(stored.map((item) => item.connection_id)).toContain('c-new');
    expect(within(sheet).getByText('This account')).toBeTruthy();
  });

  it('holds both connect buttons of a legacy connection until it is confirmed', async () => {
    stored = [connection({ connection_id: 'legacy-1', connection_kind: 'legacy', label: 'Kite (old)', status: 'connected' })];
    host.handle('broker_auth_begin', () => ({ ok: true, cancelled: true }));
    await show();
    await menu('Kite (old)', 'Manage…');
    const sheet = screen.getByRole('dialog', { name: 'Zerodha Kite' });
    fireEvent.change(within(sheet).getByRole('textbox', { name: 'Expected broker account ID' }), { target: { value: 'AB1234' } });
    const verify = within(sheet).getByRole('button', { name: 'Verify and save credentials' }) as HTMLButtonElement;
    expect([verify.disabled, (within(sheet).getByRole('button', { name: 'Open broker login' }) as HTMLButtonElement).disabled]).toEqual([true, true]);
    fireEvent.click(within(sheet).getByRole('checkbox', { name: 'This is the same Kite account as my existing holdings' }));
    fireEvent.click(verify);
    await turns();
    expect(host.callsOf('broker_auth_begin')[0]?.args).toMatchObject({ connectionId: 'legacy-1', confirmLegacy: true });
  });

  it('imports statements into an import connection, gating the commit and refusing a PDF over 4 MB', async () => {
    await show();
    await openNewBroker({ connect_enabled: false, implementation_state: 'planned' });
    const sheet = screen.getByRole('dialog', { name: 'Zerodha Kite' });
    host.handle('import_csv', () => ({ name: 'h.csv', text: 'symbol,qty\n' }));
    fireEvent.click(within(sheet).getByRole('button', { name: 'Choose CSV and preview…' }));
    await turns(12);
    expect(opCalls('brokers.create').map((call) => (call.args['body'] as Record<string, unknown>)['connection_kind'])).toEqual(['import']);
    const commit = within(sheet).getByRole('button', { name: 'Commit reviewed import' }) as HTMLButtonElement;
    expect(commit.disabled).toBe(true);
    fireEvent.click(within(sheet).getByRole('checkbox', { name: "Clear this account's previous holdings" }));
    expect(commit.disabled).toBe(false);
    fireEvent.click(commit);
    await turns(12);
    expect(opCalls('brokers.importCommit')[0]?.args['body']).toEqual({ connection_id: 'c-new', preview_id: 'p1', confirm_empty: true, confirm_overlap: false });
    expect(within(sheet).getByText('Imported 0 holdings.')).toBeTruthy();

    host.handle('import_pdf', () => ({ name: 's.pdf', size: 4_000_001, mime: 'application/pdf', content_b64: 'JVBER' }));
    fireEvent.change(within(sheet).getByLabelText('PDF password'), { target: { value: 'pw1' } });
    fireEvent.click(within(sheet).getByRole('button', { name: 'Choose statement PDF…' }));
    await turns(12);
    expect(within(sheet).getByRole('alert').textContent).toBe('Choose a PDF of at most 4 MB.');
    expect((within(sheet).getByLabelText('PDF password') as HTMLInputElement).value).toBe('');
    expect(opCalls('brokers.importPreview')).toHaveLength(1);

    host.handle('import_pdf', () => ({ name: 's.pdf', size: 4_000_000, mime: 'application/pdf', content_b64: 'JVBER' }));
    fireEvent.change(within(sheet).getByLabelText('PDF password'), { target: { value: 'pw1' } });
    fireEvent.click(within(sheet).getByRole('button', { name: 'Choose statement PDF…' }));
    await turns(12);
    expect(opCalls('brokers.importPreview')[1]?.args['body']).toEqual({ connection_id: 'c-new', document_base64: 'JVBER', password: 'pw1', custody_account: '' });
  });

  it('drops a held PDF statement when the session changes', async () => {
    ops['brokers.importPreview'] = () => ({ ok: true, requires_account_selection: true, accounts: [{ id: 'a1', display: 'IN30-1', count: 4 }] });
    await show();
    await openNewBroker({ connect_enabled: false, implementation_state: 'planned' });
    const sheet = screen.getByRole('dialog', { name: 'Zerodha Kite' });
    host.handle('import_pdf', () => ({ name: 's.pdf', size: 10, mime: 'application/pdf', content_b64: 'JVBER' }));
    fireEvent.click(within(sheet).getByRole('button', { name: 'Choose statement PDF…' }));
    await turns(12);
    expect(within(sheet).getByText('Select one custody account. Re-enter the PDF password if required.')).toBeTruthy();
    act(() => appStore.setState({ sessionGeneration: appStore.getState().sessionGeneration + 1 }));
    fireEvent.click(within(sheet).getByRole('button', { name: 'Review' }));
    await turns(12);
    expect(within(sheet).getByRole('alert').textContent).toBe('Choose the statement again; its private preview has expired.');
    expect(opCalls('brokers.importPreview')).toHaveLength(1);
  });
});

describe('the Kite card', () => {
  it('pauses the key and the access token, never the secret', async () => {
    await show();
    expect(screen.getByText('Key saved — not verified')).toBeTruthy();
    fireEvent.click(screen.getByRole('switch', { name: 'Zerodha Kite on' }));
    await turns();
    expect(host.callsOf('secret_set_enabled').map((call) => call.args)).toEqual([
      { scope: 'portfolio', name: 'PORTFOLIO_KITE_API_KEY', enabled: false },
      { scope: 'portfolio', name: 'PORTFOLIO_KITE_ACCESS_TOKEN', enabled: false },
    ]);
  });

  it('keeps "Log in with Kite" off without the secret, and shows a failed sync on the card and in the sheet', async () => {
    await show();
    await menu('Zerodha Kite', 'Update credentials…');
    const sheet = screen.getByRole('dialog', { name: 'Connect Zerodha Kite' });
    expect(within(sheet).getByText('API secret · Not saved')).toBeTruthy();
    fireEvent.change(within(sheet).getByRole('textbox', { name: 'Expected Zerodha account ID' }), { target: { value: 'AB1234' } });
    expect((within(sheet).getByRole('button', { name: 'Log in with Kite' }) as HTMLButtonElement).disabled).toBe(true);
    host.handle('kite_credentials_entry', () => ({ ok: true, sync: { ok: false, detail: 'Kite refused the token.' } }));
    fireEvent.click(within(sheet).getByRole('button', { name: 'Enter credentials securely…' }));
    await turns();
    expect(host.callsOf('kite_credentials_entry')[0]?.args).toMatchObject({ expectedUserId: 'AB1234' });
    expect(within(sheet).getByRole('alert').textContent).toBe('Kite refused the token.');
    expect(screen.getAllByText('Kite refused the token.')).toHaveLength(2);
  });
});

describe('the Kite sheet with a pinned session', () => {
  it('asks no expected id and lets the login run once both keys are stored', async () => {
    host.handle('kite_status', () => ({ connected: true, fresh: true, pinned: true }));
    host.handle('secret_status', (args) => ({ scope: args['scope'], secrets: (args['names'] as string[]).map((name) => ({ name, present: name.startsWith('PORTFOLIO_KITE') || name === 'ZERODHA_KITE_API_SECRET', enabled: true })) }));
    await show();
    expect(screen.getByText('Connected')).toBeTruthy();
    await menu('Zerodha Kite', 'Update credentials…');
    const sheet = screen.getByRole('dialog', { name: 'Connect Zerodha Kite' });
    expect(within(sheet).queryByRole('textbox', { name: 'Expected Zerodha account ID' })).toBeNull();
    expect(within(sheet).getByText("Today's token is active. Holdings sync results appear above.")).toBeTruthy();
    host.handle('kite_login_start', () => ({ ok: true, sync: { ok: true, imported: 7 } }));
    fireEvent.click(within(sheet).getByRole('button', { name: 'Log in with Kite' }));
    await turns();
    expect(host.callsOf('kite_login_start')[0]?.args).toMatchObject({ expectedUserId: null });
    expect(screen.getByRole('status').textContent).toBe('Kite verified — synced 7 holdings.');
  });
});

describe('holdings file and messaging', () => {
  it('imports the chosen file ahead of pasted text', async () => {
    await show();
    expect(screen.getByText('On — 1 holding')).toBeTruthy();
    await menu('Manual (CSV)', 'Replace CSV…');
    const dialog = screen.getByRole('dialog', { name: 'Import holdings (CSV)' });
    fireEvent.change(within(dialog).getByRole('textbox', { name: 'CSV text' }), { target: { value: 'pasted' } });
    host.handle('import_csv', () => ({ error: 'not_utf8' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Choose CSV file…' }));
    await turns();
    expect(within(dialog).getByRole('alert').textContent).toBe('The file is not valid UTF-8 text.');
    host.handle('import_csv', () => ({ name: 'h.csv', text: 'symbol,qty\nINFY,1\n' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Choose CSV file…' }));
    await turns();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Import' }));
    await turns();
    expect(opCalls('portfolio.syncCsv')[0]?.args['body']).toEqual({ csv: 'symbol,qty\nINFY,1\n', label: 'manual' });
    expect(within(dialog).getByRole('status').textContent).toBe('Imported 2 holding(s).');
  });

  it('words stored channels by their own switch while the core is offline', async () => {
    appStore.setState({ conn: 'disconnected', coreState: 'stopped' });
    const stored = ['TELEGRAM_ENABLED', 'TELEGRAM_BOT_TOKEN', 'DISCORD_ENABLED', 'DISCORD_BOT_TOKEN'];
    host.handle('secret_status', (args) => ({ scope: args['scope'], secrets: (args['names'] as string[]).map((name) => ({ name, present: stored.includes(name), enabled: true })) }));
    host.handle('gateway_values', () => ({ TELEGRAM_ENABLED: '1', DISCORD_ENABLED: '0' }));
    await show();
    const card = screen.getByRole('region', { name: 'Messaging' });
    const row = (title: string, on: boolean) => within(card).getByRole('group', { name: `${title}, ${on ? 'on' : 'off'}` });
    expect(within(row('Telegram', true)).getByText('On — core offline')).toBeTruthy();
    expect(within(row('Discord', false)).getByText('Not set up')).toBeTruthy();
    expect(within(row('Slack', false)).getByText('Not set up')).toBeTruthy();
    expect(within(row('Telegram', true)).getByRole('switch', { name: 'Telegram on' }).getAttribute('aria-checked')).toBe('true');
    expect(opCalls('gateway.state')).toEqual([]);
  });

  it('saves a channel without its blank token, deletes every name in order and reloads once', async () => {
    await show();
    expect(screen.getByText('Reported by the core — not in this build')).toBeTruthy();
    expect(screen.getByText('whatsapp')).toBeTruthy();
    await menu('Telegram', 'Edit tokens…');
    const sheet = screen.getByRole('dialog', { name: 'Telegram' });
    expect((within(sheet).getByLabelText('Telegram Your user id') as HTMLInputElement).value).toBe('42');
    expect((within(sheet).getByLabelText('Telegram Bot token') as HTMLInputElement).value).toBe('');
    fireEvent.click(within(sheet).getByRole('button', { name: 'Save & connect' }));
    await turns();
    expect(host.callsOf('secret_set_many')[0]?.args).toEqual({ scope: 'gateway', values: { TELEGRAM_ENABLED: '1', TELEGRAM_OPERATOR_ID: '42' } });
    expect(screen.getByText('Telegram saved — channels restarted.')).toBeTruthy();

    const reloads = opCalls('gateway.reload').length;
    await menu('Telegram', 'Delete');
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Delete Telegram?' })).getByRole('button', { name: 'Delete' }));
    await turns();
    expect(host.callsOf('secret_delete').map((call) => call.args['name'])).toEqual(['TELEGRAM_ENABLED', 'TELEGRAM_BOT_TOKEN', 'TELEGRAM_OPERATOR_ID', 'TELEGRAM_QUIET_HOURS', 'TELEGRAM_NOTIFY_KINDS']);
    expect(opCalls('gateway.reload').length - reloads).toBe(1);
    expect(screen.getByText('Telegram deleted.')).toBeTruthy();
  });
});
