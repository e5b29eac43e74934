import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { installKeys } from '../../shared/keys/install-keys';
import { appStore } from '../../store/app-store';
import { setAppVersion } from '../../store/version-store';
import { isDialogOpen } from '../../ui/dialog-stack';
import type { FakeHostBridge } from '../../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../../tests/support/render-app';
import { SettingsSurface } from '../SettingsSurface';

let host: FakeHostBridge;
const EMAIL = 'first.last_name@example.com';

beforeEach(() => {
  host = resetApp({
    phase: 'shell',
    selection: 'settings',
    settingsPane: 'account',
    lastWorkspaceItem: 'chat',
    session: { email: EMAIL, provider: 'google', exp: 1 },
    conn: 'disconnected',
  });
  host.handle('auth_state', () => ({ session: 'verified', signout_pending: false, notice: 'Your session could not be checked.' }));
  host.handle('bootstrap', () => ({
    app: { version: '1.2.3' },
    platform: { vault: 'system keyring', hostname: '', arch: 'x86_64', data_root: '/home/u/.local/share/Corvane' },
    account: { email: EMAIL, provider: 'google', connected_since: '2026-03-04' },
  }));
  host.handle('broker_credential_status', () => ({ connections: 2, cleanup_records: 1 }));
  setAppVersion('1.2.3');
});

function open() {
  const view = renderApp(<SettingsSurface />);
  const stop = installKeys({ store: appStore, queryClient: view.queryClient, checkForUpdates: () => undefined, dialogOpen: isDialogOpen, isComposing: () => false });
  return { ...view, stop };
}

const main = () => screen.getByRole('main');

describe('the account pane', () => {
  it('shows the hero, the facts, the notice and the privacy table', async () => {
    const { stop } = open();
    await settle();
    await settle();
    const pane = within(main());
    expect(pane.getByText('SIGNED IN · GOOGLE')).toBeTruthy();
    expect(pane.getByRole('group', { name: 'Connected since: 4 Mar 2026' })).toBeTruthy();
    expect(pane.getByRole('group', { name: 'This computer: Linux · x86_64' })).toBeTruthy();
    expect(pane.getByRole('group', { name: 'App version: 1.2.3' })).toBeTruthy();
    expect(pane.getByText('Your session could not be checked.')).toBeTruthy();
    expect(pane.getByRole('row', { name: "Broker keys system keyring · this computer's vault 2 CONNECTIONS · 1 CLEANUP" })).toBeTruthy();
    expect(pane.getByText('/home/u/.local/share/Corvane')).toBeTruthy();
    expect(pane.getByText(/^Free, with no paid tier/).textContent).toBe('Free, with no paid tier and no usage limit. The display name is kept on this computer only. ');
    stop();
  });

  it('renames on Enter, cancels on Escape without leaving Settings, and removes the name when emptied', async () => {
    const { stop } = open();
    fireEvent.click(within(main()).getByRole('button', { name: 'Edit display name' }));
    const field = screen.getByRole('textbox', { name: 'Display name' });
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: '  Ana  ' } });
    fireEvent.submit(field);
    expect(appStore.getState().displayNameOverride).toBe('Ana');
    expect(screen.getByRole('button', { name: /^Account: Ana, / })).toBeTruthy();

    fireEvent.click(within(main()).getByRole('button', { name: 'Edit display name' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Display name' }), { target: { value: 'Bob' } });
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Display name' }), { key: 'Escape' });
    expect(appStore.getState().displayNameOverride).toBe('Ana');
    expect(appStore.getState().selection).toBe('settings');
    expect(screen.queryByRole('textbox', { name: 'Display name' })).toBeNull();

    fireEvent.click(within(main()).getByRole('button', { name: 'Edit display name' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Display name' }), { target: { value: '   ' } });
    fireEvent.submit(screen.getByRole('textbox', { name: 'Display name' }));
    expect(appStore.getState().displayNameOverride).toBeNull();
    await settle();
    stop();
  });

  it.each([
    ['a failure keeps the user signed in and shows it in the dialog', 'Account deletion didn\'t complete. You are still signed in.', 'shell', null, true],
    ['a deleted server record signs out locally with the notice', 'The server account was deleted, but this computer could not finish.', 'sign-in', 'The server account was deleted, but this computer could not finish.', false],
    ['success signs out', null, 'sign-in', null, false],
  ])('deletion: %s', async (_case, failure, phase, lastError, dialogError) => {
    host.handle('account_delete', () => {
      if (failure !== null) throw failure;
      return null;
    });
    const { stop } = open();
    fireEvent.click(within(main()).getByRole('button', { name: 'Delete Account…' }));
    const dialog = screen.getByRole('dialog', { name: 'Delete account' });
    const field = within(dialog).getByRole('textbox', { name: 'Type your email to confirm' });
    expect(document.activeElement).toBe(field);
    const button = within(dialog).getByRole('button', { name: 'Delete account' });
    fireEvent.change(field, { target: { value: 'first.last_name@example.org' } });
    expect((button as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: '  FIRST.LAST_NAME@example.com ' } });
    expect((button as HTMLButtonElement).disabled).toBe(false);
    await act(async () => {
      fireEvent.submit(field);
      await settle();
    });
    expect(host.callsOf('account_delete')).toHaveLength(1);
    expect(appStore.getState().phase).toBe(phase);
    expect(appStore.getState().lastError).toBe(lastError);
    if (dialogError) expect(within(dialog).getByRole('alert').textContent).toBe(failure);
    stop();
  });

  it('shows who is not signed in, without the leaving card', async () => {
    act(() => appStore.setState({ session: null }));
    const { stop } = open();
    await settle();
    const pane = within(main());
    expect(pane.getByText('Not signed in')).toBeTruthy();
    expect(pane.getByText(/^Connecting an account/).textContent).toBe(
      'Connecting an account is what lets us answer a support mail from you. Nothing about your research leaves this computer. ',
    );
    expect(pane.getByRole('button', { name: 'About your account' })).toBeTruthy();
    expect(pane.queryByRole('button', { name: 'Sign Out' })).toBeNull();
    expect(pane.queryByRole('region', { name: 'Leaving' })).toBeNull();
    stop();
  });
});
