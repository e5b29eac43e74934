import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { resetUpdateNotice } from '../../shared/update/update-controller';
import { NO_UPDATE_CHANNEL_DETAIL } from '../../store/update-notice-store';
import { setAppVersion } from '../../store/version-store';
import type { FakeHostBridge } from '../../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../../tests/support/render-app';
import { SupportPane } from './SupportPane';

let host: FakeHostBridge;

beforeEach(() => {
  host = resetApp({ phase: 'shell', selection: 'settings', settingsPane: 'support', session: { email: 'a@example.com', provider: 'google', exp: 1 }, conn: 'disconnected' });
  host.handle('diagnostics_preview', () => ({ id: 'p1', ref: 'CV-1', text: '<b>not markup</b>', bytes: 17, app_events: 1200, core_lines: 2 }));
  setAppVersion('1.2.3');
  resetUpdateNotice();
});

const turns = () =>
  act(async () => {
    for (let turn = 0; turn < 5; turn++) await settle();
  });

async function openPreview() {
  renderApp(<SupportPane />);
  fireEvent.click(screen.getByRole('button', { name: 'Build diagnostic file…' }));
  await turns();
  return screen.getByRole('dialog', { name: 'This is exactly what will be sent' });
}

describe('the diagnostic preview', () => {
  it('shows the host text as text, and keeps the preview when the save dialog is cancelled', async () => {
    host.handle('diagnostics_export', () => null);
    const dialog = await openPreview();
    expect(dialog.querySelector('pre')?.textContent).toBe('<b>not markup</b>');
    expect(dialog.querySelector('pre b')).toBeNull();
    expect(within(dialog).getByText('1200 app events · 2 core lines')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save file…' }));
    await turns();
    expect(host.callsOf('diagnostics_export').map((c) => c.args)).toEqual([{ reportId: 'p1' }]);
    expect(screen.getByRole('dialog', { name: 'This is exactly what will be sent' })).toBeTruthy();
    expect(screen.queryByRole('status', { name: /Saved/ })).toBeNull();
  });

  it.each([
    ['a host refusal', 'That diagnostic preview expired. Build and review it again.', 'Could not save the file: That diagnostic preview expired. Build and review it again.'],
    ['a text already saying so', 'Could not save the file: disk full.', 'Could not save the file: disk full.'],
  ])('names %s as the pane note', async (_case, refusal, shown) => {
    host.handle('diagnostics_export', () => {
      throw refusal;
    });
    const dialog = await openPreview();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save file…' }));
    await turns();
    expect(screen.getAllByRole('alert').map((alert) => alert.textContent)).toContain(shown);
  });

  it('saves to a file named by its last part, then reveals it; a refused reveal becomes the note', async () => {
    host.handle('diagnostics_export', () => 'C:\\Users\\u\\CV-1.txt');
    host.handle('diagnostics_reveal', () => {
      throw 'That file was not saved by this app in this session.';
    });
    const dialog = await openPreview();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save file…' }));
    await turns();
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'This is exactly what will be sent' })).toBeNull());
    expect(screen.getByText('Saved to CV-1.txt.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Show saved file' }));
    await turns();
    expect(screen.getByRole('alert').textContent).toBe('That file was not saved by this app in this session.');
  });
});

describe('about this build', () => {
  it('offers a restart only while the core is neither connected nor connecting', async () => {
    renderApp(<SupportPane />);
    await turns();
    expect(screen.getByRole('group', { name: 'Core status: offline' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Restart Core' })).toBeTruthy();
    act(() => {
      resetApp({ phase: 'shell', conn: 'connecting', coreState: 'starting', session: { email: 'a@example.com', provider: 'google', exp: 1 } });
    });
    expect(screen.getByRole('group', { name: 'Core status: starting…' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Restart Core' })).toBeNull();
  });

  it('says the build has no update channel once a check said so, and keeps saying it', async () => {
    const noChannel = {
      revision: 1,
      phase: 'failed',
      retiring: false,
      userInitiated: true,
      offerId: null,
      version: null,
      build: null,
      notes: '',
      currentVersion: '1.2.3',
      currentBuild: 20,
      downloaded: 0,
      total: null,
      detail: NO_UPDATE_CHANNEL_DETAIL,
    };
    host.handle('update_check', () => noChannel);
    renderApp(<SupportPane />);
    await turns();
    expect(screen.getByRole('group', { name: 'Update feed: checks on launch · installs when you choose' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Check for Updates…' }));
    await turns();
    expect(screen.getByRole('group', { name: `Update feed: ${NO_UPDATE_CHANNEL_DETAIL}` })).toBeTruthy();
    // A later check shows "checking" for a moment; the build still has no channel.
    host.handle('update_check', () => new Promise(() => undefined));
    fireEvent.click(screen.getByRole('button', { name: 'Check for Updates…' }));
    await turns();
    expect(screen.getByRole('group', { name: `Update feed: ${NO_UPDATE_CHANNEL_DETAIL}` })).toBeTruthy();
  });
});
