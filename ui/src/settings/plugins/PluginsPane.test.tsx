import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeHostBridge } from '../../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../../tests/support/render-app';
import { appStore } from '../../store/app-store';
import { PluginsPane } from './PluginsPane';

let host: FakeHostBridge;
let plugins: Record<string, unknown>[];
let telegram: Record<string, unknown>;
let telegramSet: (body: Record<string, unknown>) => unknown;

const NOW_S = Math.floor(Date.now() / 1000);

beforeEach(() => {
  plugins = [
    { id: 'kite-quotes', name: 'Kite quotes', kinds: ['prices'], auth: { type: 'broker' }, installed: true, enabled: true, tools: ['quote'], permissions: { quote: 'needs_approval' }, approved_until: {} },
    { id: 'alphavantage', name: 'Alpha Vantage', kinds: ['fundamentals'], auth: { type: 'query', name: 'apikey' }, hosts: ['www.alphavantage.co'], installed: false },
  ];
  telegram = { ok: true, folder: '/home/u/tg', folder_exists: true, window_hours: 72, ocr: 'none', html_exports: 2, chats: [{ chat_id: '-100', name: 'Desk', enabled: true, vouched: false, posts_window: 3, images_unread: 5, newest_at: null }], gaps: [] };
  telegramSet = () => ({ ...telegram, chats: [{ ...(telegram['chats'] as object[])[0], vouched: true }] });
  host = resetApp({ phase: 'shell', selection: 'settings', settingsPane: 'plugins', session: { email: 'a@example.com', provider: 'google', exp: 1 }, conn: 'connected', coreState: 'ready' });
  host.handle('core_request', (args) => {
    switch (args['operation']) {
      case 'plugins.list':
        return [200, { ok: true, plugins }];
      case 'news.telegramState':
        return [200, telegram];
      case 'news.telegramSet':
        return [200, telegramSet(args['body'] as Record<string, unknown>)];
      default:
        return [200, { ok: true }];
    }
  });
});

const turns = async (count = 8) => {
  await act(async () => {
    for (let turn = 0; turn < count; turn++) await settle();
  });
};

async function show() {
  const view = renderApp(<PluginsPane />);
  await turns();
  return view;
}

describe('the plugins pane', () => {
  it('counts the installed plugins and sends a broker-auth plugin to the broker connections', async () => {
    await show();
    expect(screen.getByRole('tab', { name: 'Installed (1)' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Manage Kite quotes' }));
    const sheet = screen.getByRole('dialog', { name: 'Kite quotes' });
    expect(within(sheet).queryByLabelText('Kite quotes API key')).toBeNull();
    expect(appStore.getState().workspace['plugins:selected']).toBe('kite-quotes');
    fireEvent.click(within(sheet).getByRole('button', { name: 'Open broker connections' }));
    await turns();
    expect(appStore.getState().settingsPane).toBe('connections');
    expect(screen.queryByRole('dialog', { name: 'Kite quotes' })).toBeNull();
  });

  it('approves a tool for 15 minutes and reads "Approved" while that lasts', async () => {
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Manage Kite quotes' }));
    plugins = [{ ...plugins[0], approved_until: { quote: NOW_S + 900 } }, plugins[1]!];
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Kite quotes' })).getByRole('button', { name: 'Approve 15 min' }));
    await turns();
    expect(host.callsOf('plugin_update').map((call) => call.args)).toEqual([{ id: 'kite-quotes', fields: { approve: 'quote' } }]);
    await waitFor(() => expect(within(screen.getByRole('dialog', { name: 'Kite quotes' })).getByRole('button', { name: 'Approved' })).toBeTruthy());
  });

  it('keeps the focus on a permission select whose change is saving, and ignores further changes until it is saved', async () => {
    let release = () => {};
    host.handle('plugin_update', () => new Promise<null>((resolve) => (release = () => resolve(null))));
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Manage Kite quotes' }));
    const select = within(screen.getByRole('dialog', { name: 'Kite quotes' })).getByLabelText('quote permission') as HTMLSelectElement;
    select.focus();
    fireEvent.change(select, { target: { value: 'blocked' } });
    await turns(2);
    // A disabled select would drop the focus to the page in the browser.
    expect([select.disabled, select.getAttribute('aria-disabled'), document.activeElement === select]).toEqual([false, 'true', true]);
    fireEvent.change(select, { target: { value: 'always_allow' } });
    await turns(2);
    expect(host.callsOf('plugin_update').map((call) => call.args)).toEqual([{ id: 'kite-quotes', fields: { permissions: { quote: 'blocked' } } }]);
    expect(select.value).toBe('needs_approval');

    await act(async () => release());
    await turns();
    expect(select.hasAttribute('aria-disabled')).toBe(false);
    fireEvent.change(select, { target: { value: 'always_allow' } });
    await turns();
    expect(host.callsOf('plugin_update')).toHaveLength(2);
  });

  it('asks a key of a keyed plugin and clears the field once connected', async () => {
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Add Alpha Vantage' }));
    const sheet = screen.getByRole('dialog', { name: 'Alpha Vantage' });
    const connect = within(sheet).getByRole('button', { name: 'Connect & check' }) as HTMLButtonElement;
    expect(connect.disabled).toBe(true);
    const field = within(sheet).getByLabelText('Alpha Vantage API key') as HTMLInputElement;
    expect([field.type, field.placeholder, field.getAttribute('autocomplete')]).toEqual(['password', 'Paste your API key', 'off']);
    fireEvent.change(field, { target: { value: ' av-key ' } });
    fireEvent.click(connect);
    await turns();
    expect(host.callsOf('plugin_connect').map((call) => call.args)).toEqual([{ id: 'alphavantage', installed: false, key: 'av-key' }]);
    expect(field.value).toBe('');
  });
});

describe('the add-source sheet', () => {
  it('checks the mapping first, clamps the budget, previews, reviews and installs', async () => {
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Add yours…' }));
    const sheet = screen.getByRole('dialog', { name: 'Add your financial source' });
    fireEvent.change(within(sheet).getByLabelText('OpenAPI JSON or YAML'), { target: { value: 'openapi: 3.0.0' } });
    fireEvent.change(within(sheet).getByRole('combobox', { name: 'Authentication' }), { target: { value: 'query' } });
    expect(within(sheet).getByRole('option', { name: 'API key query' })).toBeTruthy();
    fireEvent.click(within(sheet).getByRole('radio', { name: 'Remote MCP · read-only' }));
    expect((within(sheet).getByRole('combobox', { name: 'Authentication' }) as HTMLSelectElement).value).toBe('none');
    fireEvent.click(within(sheet).getByRole('radio', { name: 'OpenAPI · GET' }));

    const budget = within(sheet).getByRole('textbox', { name: 'Daily budget' }) as HTMLInputElement;
    fireEvent.change(budget, { target: { value: '5000' } });
    expect(budget.value).toBe('1000');
    fireEvent.change(budget, { target: { value: '' } });
    expect(budget.value).toBe('1');

    fireEvent.click(within(sheet).getByRole('button', { name: /Response fields & request inputs/ }));
    const mapping = within(sheet).getByLabelText('Response mapping') as HTMLTextAreaElement;
    expect(JSON.parse(mapping.value).fields.metric).toBe('metric');
    fireEvent.change(within(sheet).getByRole('combobox', { name: 'Data' }), { target: { value: 'macro' } });
    expect(JSON.parse(mapping.value).fields).toEqual({ series: 'series', value: 'value', unit: 'unit', as_of: 'as_of' });
    fireEvent.change(mapping, { target: { value: '{' } });
    fireEvent.click(within(sheet).getByRole('button', { name: 'Preview connection' }));
    await turns();
    expect(within(sheet).getByRole('alert').textContent).toMatch(/^The mapping or bindings are not valid JSON: /);
    expect(host.callsOf('plugin_preview')).toEqual([]);

    fireEvent.change(mapping, { target: { value: '{"fields":{}}' } });
    const preview = { ok: true, manifest: { id: 'my-macro' }, confirmation: 'c', hosts: ['api.example.com'], routes: [{ id: 'series', host: 'api.example.com', path: '/v1/series', method: 'GET', kind: 'macro' }], tools: ['macro_series'] };
    host.handle('plugin_preview', () => preview);
    fireEvent.click(within(sheet).getByRole('button', { name: 'Preview connection' }));
    await turns();
    expect(host.callsOf('plugin_preview')[0]?.args['body']).toMatchObject({ transport: 'openapi', kind: 'macro', daily_cap: 1, mapping: { fields: {} } });
    const review = screen.getByRole('dialog', { name: 'Review your connection' });
    expect(within(review).getByText('GET /v1/series · series')).toBeTruthy();
    expect(within(review).getByText('macro series')).toBeTruthy();
    fireEvent.click(within(review).getByRole('button', { name: 'Confirm & connect' }));
    await turns();
    expect(host.callsOf('plugin_install')[0]?.args).toEqual({ preview: { ...preview }, key: null });
    expect(appStore.getState().workspace['plugins:installedOnly']).toBe(true);
    expect(appStore.getState().workspace['plugins:selected']).toBe('my-macro');
    expect(screen.queryByRole('dialog', { name: 'Review your connection' })).toBeNull();
  });
});

describe('the Telegram exports card', () => {
  it('words HTML exports, counts no screenshots without text recognition, and vouches after confirming', async () => {
    await show();
    expect(screen.getByText('2 exports are in HTML — re-export as JSON.')).toBeTruthy();
    expect(screen.getByText('3 posts in 72 h · no posts yet')).toBeTruthy();
    fireEvent.click(screen.getByRole('switch', { name: 'I vouch for this group' }));
    const dialog = screen.getByRole('dialog', { name: 'Vouch for Desk?' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Confirm' }));
    await turns();
    const sets = host.callsOf('core_request').filter((call) => call.args['operation'] === 'news.telegramSet');
    expect(sets.map((call) => call.args['body'])).toEqual([{ chats: [{ chat_id: '-100', vouched: true }] }]);
    expect(screen.getByRole('switch', { name: 'I vouch for this group' }).getAttribute('aria-checked')).toBe('true');

    telegramSet = () => ({ ok: false, error_code: 'folder_not_found' });
    fireEvent.click(screen.getByRole('switch', { name: 'Use in research' }));
    await turns();
    expect(screen.getByRole('alert').textContent).toBe('Not saved: folder not found.');
  });
});
