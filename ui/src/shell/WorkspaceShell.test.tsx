import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { Desk } from './desk/Desk';
import { UpdateNotice } from './update/UpdateNotice';
import { WorkspaceShell } from './WorkspaceShell';
import { appStore } from '../store/app-store';
import { updateNoticeStore, initialUpdateState } from '../store/update-notice-store';
import type { FakeHostBridge } from '../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../tests/support/render-app';


let host: FakeHostBridge;

beforeEach(() => {
  host = resetApp({ phase: 'shell', session: { email: 'asha.rao@example.com', provider: 'google', exp: 1 }, conn: 'connected', coreState: 'ready' });
  updateNoticeStore.setState({ state: initialUpdateState(), visible: false });
});

const tab = (container: HTMLElement, name: string) => container.querySelector<HTMLElement>(`[data-tab="${name}"]`) as HTMLElement;

describe('the desk', () => {
  it('keeps all four tabs mounted, and only the selected one visible and reachable', () => {
    appStore.getState().select('portfolio');
    const { container } = renderApp(<Desk shown />);
    for (const name of ['research', 'chat', 'portfolio', 'market']) {
      const element = tab(container, name);
      const active = name === 'portfolio';
      expect([name, element.hasAttribute('inert'), element.getAttribute('aria-hidden'), element.dataset['active']]).toEqual([
        name,
        !active,
        String(!active),
        String(active),
      ]);
    }
  });

  it('hides the whole desk on news, and remounts it for a new session', async () => {
    const { container } = renderApp(<WorkspaceShell />);
    const before = container.querySelector('.desk');
    act(() => appStore.getState().select('news'));
    expect(container.querySelector('.desk')?.hasAttribute('inert')).toBe(true);
    expect(screen.getByRole('toolbar', { name: 'Surface' })).toBeTruthy();
    act(() => {
      appStore.getState().signOut();
      appStore.getState().setPhase('shell');
    });
    expect(container.querySelector('.desk')).not.toBe(before);
    await settle();
  });

  it('names the side column in its toggle and flips it', () => {
    appStore.getState().select('chat');
    renderApp(<WorkspaceShell />);
    const toggle = screen.getByRole('button', { name: 'Hide the chat list' });
    expect(toggle.getAttribute('title')).toBe('Hide the chat list (Ctrl+Alt+S)');
    fireEvent.click(toggle);
    expect(screen.getByRole('button', { name: 'Show the chat list' })).toBeTruthy();
  });
});

describe('banners', () => {
  it('shows and dismisses the error banner', () => {
    appStore.getState().setError('Boom.');
    renderApp(<WorkspaceShell />);
    expect(screen.getByRole('alert', { name: 'Error: Boom.' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(appStore.getState().lastError).toBeNull();
  });

  it('disables "Restart core" while connecting, and names a failed restart', async () => {
    appStore.getState().setConn('disconnected', 'crashed');
    appStore.getState().setLaunchError('The research core stopped. Restart it to reconnect.');
    host.handle('core_restart', () => {
      throw new Error('Sign in before using the research core.');
    });
    renderApp(<WorkspaceShell />);
    const restart = screen.getByRole('button', { name: 'Restart core' }) as HTMLButtonElement;
    fireEvent.click(restart);
    expect(restart.disabled).toBe(true);
    await act(settle);
    expect(appStore.getState()).toMatchObject({ conn: 'disconnected', coreState: 'failed', launchError: 'Sign in before using the research core.' });
    expect(restart.disabled).toBe(false);
  });
});

describe('the update notice', () => {
  it('asks for the state once, and its close button hides it', async () => {
    host.handle('update_status', () => ({ ...initialUpdateState(), revision: 3, phase: 'available', offerId: 'o1', version: '0.3.0' }));
    renderApp(<UpdateNotice />);
    await act(settle);
    expect(host.callsOf('update_status')).toHaveLength(1);
    expect(screen.getByRole('heading', { name: 'Corvane 0.3.0 is available' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss update notice' }));
    expect(screen.queryByRole('region', { name: 'App update' })).toBeNull();
  });
});
