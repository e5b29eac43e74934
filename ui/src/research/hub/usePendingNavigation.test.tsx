import { waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { FakeHostBridge } from '../../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../../tests/support/render-app';
import { appStore, useAppStore } from '../../store/app-store';
import { usePendingNavigation } from './usePendingNavigation';

/** The hook as the research tab runs it: active while research is the shown tab. */
function Probe() {
  usePendingNavigation(useAppStore((state) => state.selection === 'research'));
  return null;
}

/** A host whose core opens every subject, answering research.state with the given exchange. */
function coreOpening(host: FakeHostBridge, resolved: string, refuse = false) {
  host.handle('core_request', (args) => {
    if (args['operation'] === 'research.open') {
      return refuse ? [200, { ok: false, detail: 'Unknown listing.' }] : [200, { ok: true, subject: resolved, created: false }];
    }
    return [200, { ok: true, stages: [], dossier: { id: 7, subject: resolved, exchange: 'NSE' } }];
  });
}

const opens = (host: FakeHostBridge) =>
  host.callsOf('core_request').filter((call) => call.args['operation'] === 'research.open').map((call) => call.args['body']);

describe('pending navigation to research', () => {
  it('waits for the tab to be active, then takes the request and opens the resolved subject', async () => {
    const host = resetApp({ conn: 'connected', selection: 'portfolio' });
    coreOpening(host, 'HDFCBANK');
    appStore.getState().setPendingNavigation({ screen: 'research', symbol: 'HDFC', exchange: 'BSE' });
    renderApp(<Probe />);
    await settle();
    expect(appStore.getState().pendingNavigation).not.toBeNull();
    expect(opens(host)).toEqual([]);

    appStore.getState().select('research');
    await waitFor(() => expect(appStore.getState().researchOpenSubject).toBe('HDFCBANK'));
    const state = appStore.getState();
    expect([state.pendingNavigation, state.selection, state.researchMode]).toEqual([null, 'research', 'stocks']);
    expect(opens(host)).toEqual([{ subject: 'HDFC', exchange: 'BSE' }]);
    expect(state.workspace['dossier:HDFCBANK:openingNotice']).toBe(
      'This saved dossier uses NSE. The requested BSE listing did not change its exchange or revision.',
    );
  });

  it('takes a request made while the tab is active, and ignores one for another screen', async () => {
    const host = resetApp({ conn: 'connected', selection: 'research' });
    coreOpening(host, 'TCS');
    renderApp(<Probe />);
    appStore.getState().setPendingNavigation({ screen: 'portfolio', symbol: 'TCS' });
    await waitFor(() => expect(appStore.getState().pendingNavigation).toBeNull());
    expect(opens(host)).toEqual([]);

    appStore.getState().setPendingNavigation({ screen: 'research', symbol: 'TCS' });
    await waitFor(() => expect(opens(host)).toEqual([{ subject: 'TCS' }]));
    await waitFor(() => expect(appStore.getState().researchOpenSubject).toBe('TCS'));
  });

  it('puts a failure into the error banner', async () => {
    const host = resetApp({ conn: 'connected', selection: 'research' });
    coreOpening(host, 'TCS', true);
    renderApp(<Probe />);
    appStore.getState().setPendingNavigation({ screen: 'research', symbol: 'ZZZ' });
    await waitFor(() => expect(appStore.getState().lastError).toBe('Unknown listing.'));
  });
});
