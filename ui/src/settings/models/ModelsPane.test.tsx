import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { appStore } from '../../store/app-store';
import type { FakeHostBridge } from '../../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../../tests/support/render-app';
import { ModelsPane } from './ModelsPane';
import { RUN_GUARD_TEXT } from './models';

let host: FakeHostBridge;
let llm = { provider: 'openai', model: 'gpt-4.1', key_set: true };
let researchKeyEnabled = true;

const ENGINE = () => ({ mode: 'research', llm, connected: true, uptime_s: 5, version: '0.2.18' });

beforeEach(() => {
  llm = { provider: 'openai', model: 'gpt-4.1', key_set: true };
  researchKeyEnabled = true;
  host = resetApp({ phase: 'shell', selection: 'settings', settingsPane: 'models', session: { email: 'a@example.com', provider: 'google', exp: 1 }, conn: 'connected', coreState: 'ready' });
  host.handle('core_request', (args) => {
    if (args['operation'] === 'state.get') return [200, ENGINE()];
    if (args['operation'] === 'providers.capability') return [200, { provider: 'openai', status: 'ok' }];
    return [200, {}];
  });
  host.handle('llm_provider_keys', () => [
    { provider: 'openai', stored: true, active: true },
    { provider: 'openrouter', stored: true, active: false },
  ]);
  host.handle('secret_status', (args) =>
    args['scope'] === 'llm'
      ? { scope: 'llm', secrets: [{ name: 'LLM_API_KEY', present: true, enabled: researchKeyEnabled }] }
      : { scope: 'voice', secrets: [{ name: 'VOICE_GEMINI_API_KEY', present: false, enabled: true }] },
  );
  host.handle('codex_auth_status', () => ({ status: 'signed_out', expires_at: null, detail: null }));
});

async function show() {
  const view = renderApp(<ModelsPane />);
  await act(async () => {
    for (let turn = 0; turn < 5; turn++) await settle();
  });
  return view;
}

const pick = async (menu: string, entry: string) => {
  fireEvent.click(screen.getByRole('button', { name: `${menu} actions` }));
  fireEvent.click(within(screen.getByRole('menu', { name: `${menu} actions` })).getByRole('menuitem', { name: entry }));
  await act(async () => {
    for (let turn = 0; turn < 5; turn++) await settle();
  });
};

describe('the models pane during a research run', () => {
  beforeEach(() => {
    appStore.setState({ activeRun: { id: 1, kind: 'stock', subject: 'TCS', turns: 0 } });
  });

  it('disables Switch and Make active and names the guard', async () => {
    await show();
    expect(screen.getByText(RUN_GUARD_TEXT)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Switch' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'OpenRouter actions' }));
    const makeActive = within(screen.getByRole('menu', { name: 'OpenRouter actions' })).getByRole('menuitem', { name: 'Make active' }) as HTMLButtonElement;
    expect([makeActive.disabled, makeActive.title]).toEqual([true, RUN_GUARD_TEXT]);
  });

  it('refuses adding a provider, but replaces another key and removes a provider', async () => {
    await show();
    fireEvent.change(screen.getByRole('combobox', { name: 'Provider' }), { target: { value: 'anthropic' } });
    const field = screen.getByLabelText(/^Anthropic.* API key$/);
    fireEvent.change(field, { target: { value: 'sk-ant-1' } });
    fireEvent.submit(field);
    await act(settle);
    expect(screen.getByRole('alert').textContent).toBe(RUN_GUARD_TEXT);
    expect(host.callsOf('secret_set_many')).toEqual([]);

    await pick('OpenRouter', 'Replace key…');
    const key = screen.getByLabelText('OpenRouter API key');
    fireEvent.change(key, { target: { value: 'sk-or-2' } });
    fireEvent.submit(key);
    await act(async () => {
      for (let turn = 0; turn < 5; turn++) await settle();
    });
    expect(host.callsOf('llm_provider_key_set').map((c) => c.args)).toEqual([{ provider: 'openrouter', key: 'sk-or-2' }]);
    expect(screen.getByRole('status').textContent).toBe('OpenRouter key replaced.');

    await pick('OpenRouter', 'Remove provider');
    const confirm = screen.getByRole('dialog', { name: 'Remove provider OpenRouter?' });
    expect(within(confirm).getByText("Deletes the OpenRouter key from this computer's credential vault.")).toBeTruthy();
    fireEvent.click(within(confirm).getByRole('button', { name: 'Remove provider' }));
    await act(async () => {
      for (let turn = 0; turn < 5; turn++) await settle();
    });
    expect(host.callsOf('llm_provider_remove').map((c) => c.args)).toEqual([{ provider: 'openrouter' }]);
    expect(screen.getByRole('status').textContent).toBe('OpenRouter removed from this computer.');
  });
});

describe('the models pane', () => {
  it('keeps a model that is not in the catalogue in the select after switching to it', async () => {
    appStore.setState({ rememberedModels: { openai: ['gpt-private-1'] } });
    await show();
    const select = screen.getByRole('combobox', { name: 'Model for OpenAI' });
    expect(within(select).getByRole('option', { name: 'gpt-private-1' })).toBeTruthy();
    fireEvent.change(select, { target: { value: 'gpt-private-1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Switch' }));
    await act(async () => {
      for (let turn = 0; turn < 5; turn++) await settle();
    });
    expect(host.callsOf('secret_set_many')[0]?.args).toEqual({
      scope: 'llm',
      values: { LLM_PROVIDER: 'openai', LLM_MODEL: 'gpt-private-1', LLM_BASE_URL: 'https://api.openai.com/v1' },
    });
    expect(screen.getByRole('status').textContent).toBe('Now running gpt-private-1.');
  });

  it.each([
    ['keeps a stored address of the local server', true, {}],
    ['sends the catalogue address when none is stored', false, { LLM_BASE_URL: 'http://127.0.0.1:11434/v1' }],
    ['keeps the address when the vault cannot say', null, {}],
  ])('Switch on a local server %s', async (_case, stored, extra) => {
    llm = { provider: 'local', model: 'qwen3.8', key_set: true };
    host.handle('llm_provider_keys', () => [{ provider: 'local', stored: true, active: true }]);
    host.handle('secret_status', (args) => {
      const names = args['names'] as string[];
      if (names.includes('LLM_BASE_URL') && stored === null) throw new Error('Credential store is locked; relaunch to recover.');
      return { scope: args['scope'], secrets: names.map((name) => ({ name, present: name === 'LLM_BASE_URL' ? stored === true : name === 'LLM_API_KEY', enabled: true })) };
    });
    await show();
    fireEvent.change(screen.getByRole('combobox', { name: 'Model for Local / advanced' }), { target: { value: 'gemma4' } });
    fireEvent.click(screen.getByRole('button', { name: 'Switch' }));
    await act(async () => {
      for (let turn = 0; turn < 5; turn++) await settle();
    });
    expect(host.callsOf('secret_set_many').map((call) => call.args)).toEqual([{ scope: 'llm', values: { LLM_PROVIDER: 'local', LLM_MODEL: 'gemma4', ...extra } }]);
    expect(screen.getByRole('status').textContent).toBe('Now running gemma4.');
  });

  it('shows a paused research key as off and resumes it', async () => {
    researchKeyEnabled = false;
    await show();
    const toggle = screen.getByRole('switch', { name: 'Use the research model key' });
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    expect(toggle.getAttribute('title')).toBe('Turn on');
    researchKeyEnabled = true;
    fireEvent.click(toggle);
    await act(async () => {
      for (let turn = 0; turn < 5; turn++) await settle();
    });
    expect(host.callsOf('secret_set_enabled').map((c) => c.args)).toEqual([{ scope: 'llm', name: 'LLM_API_KEY', enabled: true }]);
    expect(screen.getByRole('switch', { name: 'Use the research model key' }).getAttribute('aria-checked')).toBe('true');
  });

  it('refuses a local server off this computer, and another provider without its key', async () => {
    await show();
    fireEvent.change(screen.getByRole('combobox', { name: 'Provider' }), { target: { value: 'local' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Base URL' }), { target: { value: 'http://192.168.1.5:8080/v1' } });
    const key = screen.getByLabelText('Local / advanced API key');
    fireEvent.change(key, { target: { value: 'anything' } });
    fireEvent.submit(key);
    await act(settle);
    expect(screen.getByRole('alert').textContent).toBe('Loopback only — 127.0.0.1, localhost, or ::1.');

    fireEvent.change(screen.getByRole('textbox', { name: 'Base URL' }), { target: { value: 'http://localhost:8080/v1' } });
    fireEvent.change(screen.getByLabelText('Local / advanced API key'), { target: { value: 'local-key' } });
    fireEvent.submit(screen.getByLabelText('Local / advanced API key'));
    await act(async () => {
      for (let turn = 0; turn < 5; turn++) await settle();
    });
    expect(host.callsOf('secret_set_many')[0]?.args).toEqual({
      scope: 'llm',
      values: { LLM_PROVIDER: 'local', LLM_MODEL: 'qwen3.8', LLM_BASE_URL: 'http://localhost:8080/v1', LLM_API_KEY: 'local-key' },
    });
    expect(screen.getByRole('status').textContent).toBe('Local / advanced connected and made active.');
  });

  it('follows the vault, not the core’s last answer, for changes made while the core is offline', async () => {
    let active = 'openai';
    host.handle('llm_provider_keys', () => ['openai', 'openrouter'].map((provider) => ({ provider, stored: true, active: provider === active })));
    host.handle('llm_provider_activate', (args) => {
      active = String(args['provider']);
      return null;
    });
    const view = await show();
    expect(screen.getByRole('combobox', { name: 'Model for OpenAI' })).toBeTruthy();
    act(() => appStore.setState({ conn: 'disconnected', coreState: 'stopped' }));

    await pick('OpenRouter', 'Make active');
    expect(screen.getByRole('status').textContent).toBe('OpenRouter is now the research model.');
    expect(screen.getByRole('combobox', { name: 'Model for OpenRouter' })).toBeTruthy();
    expect(within(screen.getByRole('group', { name: 'OpenRouter, on' })).getByText('ACTIVE')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'OpenRouter actions' }));
    expect(within(screen.getByRole('menu', { name: 'OpenRouter actions' })).queryByRole('menuitem', { name: /^(Make active|Remove provider)$/ })).toBeNull();

    // With no provider active in the vault there is no model, whatever the core last said.
    active = '';
    await act(() => view.queryClient.invalidateQueries());
    const card = screen.getByRole('region', { name: 'Research model' });
    await waitFor(() => expect(within(card).getByText('No model connected — research will not run until one is.')).toBeTruthy());
    expect(screen.queryByText('ACTIVE')).toBeNull();
  });
});
