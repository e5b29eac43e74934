import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { rememberLastModel } from '../catalogue/catalogue';
import { installKeys } from '../shared/keys/install-keys';
import { SettingsSurface } from './SettingsSurface';
import { appStore } from '../store/app-store';
import { setAppVersion } from '../store/version-store';
import { isDialogOpen } from '../ui/dialog-stack';
import type { FakeHostBridge } from '../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../tests/support/render-app';

let host: FakeHostBridge;

beforeEach(() => {
  host = resetApp({
    phase: 'shell',
    selection: 'settings',
    lastWorkspaceItem: 'portfolio',
    session: { email: 'first.last_name@example.com', provider: 'google', exp: 1 },
    conn: 'disconnected',
    coreState: 'stopped',
  });
  host.handle('auth_state', () => ({ session: 'verified', signout_pending: false, notice: null }));
  host.handle('bootstrap', () => ({ app: { version: '1.2.3' }, platform: { vault: 'system keyring', hostname: 'studio' } }));
  setAppVersion('1.2.3');
});

const escape = () => fireEvent.keyDown(document.activeElement ?? window, { key: 'Escape' });

function withWorkspaceKeys() {
  const view = renderApp(<SettingsSurface />);
  const stop = installKeys({ store: appStore, queryClient: view.queryClient, checkForUpdates: () => undefined, dialogOpen: isDialogOpen, isComposing: () => false });
  return { ...view, stop };
}

describe('the settings frame', () => {
  it('shows the identity, one main landmark with the pane heading, the build line and the badges', async () => {
    renderApp(<SettingsSurface />);
    await settle();
    expect(screen.getByRole('button', { name: 'Account: First Last Name, first.last_name@example.com, Signed in with Google' })).toBeTruthy();
    expect(screen.getAllByRole('main')).toHaveLength(1);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Account');
    expect(screen.getByRole('group', { name: 'Corvane version 1.2.3' })).toBeTruthy();
    const nav = screen.getByRole('navigation', { name: 'Settings' });
    expect(within(nav).getByRole('button', { name: 'Models, No model' }).getAttribute('title')).toBe('Models: No model');
    expect(within(nav).getByRole('button', { name: 'Support, Core offline' })).toBeTruthy();
    expect(within(nav).getByRole('button', { name: 'Account' }).getAttribute('aria-current')).toBe('page');
    expect(document.activeElement).toBe(screen.getByRole('searchbox', { name: 'Search settings' }));
    expect(document.querySelector('.settings-provenance')?.textContent).toBe('account record: email + sign-in id  ·  everything else: this computer');
  });

  it('filters by search, selects the first match on Enter, and says when nothing matches', () => {
    renderApp(<SettingsSurface />);
    const search = screen.getByRole('searchbox', { name: 'Search settings' });
    fireEvent.change(search, { target: { value: 'mícrophone' } });
    const nav = screen.getByRole('navigation', { name: 'Settings' });
    expect(within(nav).getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toContain('Preferences');
    expect(within(nav).queryByRole('button', { name: 'Account' })).toBeNull();
    fireEvent.keyDown(search, { key: 'Enter' });
    expect(appStore.getState().settingsPane).toBe('preferences');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Preferences');
    fireEvent.change(search, { target: { value: 'zzz' } });
    expect(screen.getByText('No settings match “zzz”.')).toBeTruthy();
  });

  it('clears the search on Escape, then leaves a pane field, then goes back to the workspace', () => {
    const { stop } = withWorkspaceKeys();
    const search = screen.getByRole('searchbox', { name: 'Search settings' });
    fireEvent.change(search, { target: { value: 'zoom' } });
    escape();
    expect((search as HTMLInputElement).value).toBe('');
    expect(appStore.getState().selection).toBe('settings');

    const field = document.createElement('input');
    document.querySelector('main')?.appendChild(field);
    field.focus();
    escape();
    expect(document.activeElement).not.toBe(field);
    expect(appStore.getState().selection).toBe('settings');

    search.focus();
    escape();
    expect(appStore.getState().selection).toBe('portfolio');
    stop();
  });

  it('leaves Escape to an open dialog', () => {
    const { stop } = withWorkspaceKeys();
    const search = screen.getByRole('searchbox', { name: 'Search settings' });
    fireEvent.change(search, { target: { value: 'zoom' } });
    act(() => appStore.getState().setShowPalette(true));
    escape();
    expect((search as HTMLInputElement).value).toBe('zoom');
    stop();
  });

  it('shows the signed-out and pending identities', async () => {
    act(() => appStore.setState({ session: null }));
    renderApp(<SettingsSurface />);
    await settle();
    expect(screen.getByRole('button', { name: 'Account: Not signed in. Connect an account' }).getAttribute('title')).toBe('Connect an account');
    expect(screen.getByRole('button', { name: 'Account, Signed out' })).toBeTruthy();
    act(() => appStore.getState().setSigningOut(true));
    expect(screen.getByRole('button', { name: 'Account: Sign-out pending. Finish signing out' })).toBeTruthy();
  });

  it('selects the pane from its row, and the back button returns', () => {
    renderApp(<SettingsSurface />);
    fireEvent.click(screen.getByRole('button', { name: 'Connections' }));
    expect(appStore.getState().settingsPane).toBe('connections');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Connections');
    fireEvent.click(screen.getByRole('button', { name: 'Plugins' }));
    expect(screen.queryByText(/^diagnostics:|^broker credentials:/)).toBeNull();
    const back = screen.getByRole('button', { name: 'Back to workspace' });
    expect(back.getAttribute('title')).toBe('Back to the workspace (Esc)');
    fireEvent.click(back);
    expect(appStore.getState().selection).toBe('portfolio');
  });
});

describe('panes while the core is offline', () => {
  const PROFILE = { horizon: 'long_term', goals: ['income'], consent: true };

  beforeEach(() => {
    window.localStorage.clear();
    host.handle('codex_auth_status', () => ({ status: 'signed_out', expires_at: null, detail: null }));
    host.handle('secret_status', (args) => ({ scope: args['scope'], secrets: (args['names'] as string[]).map((name) => ({ name, present: true, enabled: true })) }));
    host.handle('core_request', (args) => (args['operation'] === 'profile.get' ? [200, { ok: true, profile: PROFILE }] : [200, {}]));
  });

  async function showPane(pane: 'models' | 'preferences') {
    act(() => appStore.setState({ settingsPane: pane }));
    renderApp(<SettingsSurface />);
    await act(async () => {
      for (let turn = 0; turn < 6; turn++) await settle();
    });
    const main = screen.getByRole('main');
    expect(within(main).queryByRole('status', { name: 'Loading' })).toBeNull();
    return main;
  }

  const rowActions = (main: HTMLElement, provider: string) => {
    fireEvent.click(within(main).getByRole('button', { name: `${provider} actions` }));
    const menu = screen.getByRole('menu', { name: `${provider} actions` });
    const titles = within(menu).getAllByRole('menuitem').map((item) => item.textContent);
    fireEvent.keyDown(menu, { key: 'Escape' });
    return titles;
  };

  it('Models takes the active provider from the vault: its row is the active one and cannot be removed', async () => {
    rememberLastModel('openai', 'gpt-5.4');
    host.handle('llm_provider_keys', () => [
      { provider: 'openai', stored: true, active: true },
      { provider: 'openrouter', stored: true, active: false },
    ]);
    const main = await showPane('models');
    const card = within(main).getByRole('region', { name: 'Research model' });
    expect(within(card).getByText('Every dossier, audit and chat reply on this computer comes from this one model.')).toBeTruthy();
    expect(within(card).queryByText('No model connected — research will not run until one is.')).toBeNull();
    expect((within(card).getByRole('combobox', { name: 'Model for OpenAI' }) as HTMLSelectElement).value).toBe('gpt-5.4');
    const openai = within(main).getByRole('group', { name: 'OpenAI, on' });
    expect(within(openai).getByText('ACTIVE')).toBeTruthy();
    expect(within(openai).getByText('Active — running gpt-5.4')).toBeTruthy();
    expect(rowActions(main, 'OpenAI')).toEqual(['Replace key…', 'Get a key ↗']);
    expect(rowActions(main, 'OpenRouter')).toEqual(['Replace key…', 'Get a key ↗', 'Make active', 'Remove provider']);
    expect(within(within(main).getByRole('group', { name: 'OpenRouter, on' })).queryByText('ACTIVE')).toBeNull();
    // The voice key is the vault's too, so its card needs no core either.
    const voice = within(main).getByRole('region', { name: 'Voice model' });
    expect(within(voice).getByText('Corva speaks and listens in real time over Gemini Live.')).toBeTruthy();
    expect(host.callsOf('core_request')).toEqual([]);
  });

  it('Preferences does not take an unread profile for none, and shows it once the core can answer', async () => {
    const main = await showPane('preferences');
    const card = within(main).getByRole('region', { name: 'Research profile' });
    expect(within(card).getByText('The research profile cannot be read while the research core is offline.')).toBeTruthy();
    expect(within(card).queryByText('No research profile set.')).toBeNull();
    expect(within(card).queryByRole('button', { name: /Profile|Quiz/ })).toBeNull();
    expect(host.callsOf('core_request')).toEqual([]);

    act(() => appStore.setState({ conn: 'connected', coreState: 'ready' }));
    await waitFor(() => expect(within(card).getByText('Long-term investing')).toBeTruthy());
    expect(within(card).getByRole('button', { name: 'Edit Profile' })).toBeTruthy();
    expect(within(card).queryByText('The research profile cannot be read while the research core is offline.')).toBeNull();
  });
});
