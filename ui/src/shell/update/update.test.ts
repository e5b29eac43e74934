import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  initialUpdateState,
  NO_UPDATE_CHANNEL_DETAIL,
  updateNoticeStore,
  type UpdateState,
} from '../../store/update-notice-store';
import { versionStore } from '../../store/version-store';
import { noticeView, progressText } from './notice-view';
import { createUpdateController, resetUpdateNotice, UNREACHABLE_DETAIL } from '../../shared/update/update-controller';
import { FakeHostBridge } from '../../../tests/support/fake-host';

const state = (patch: Partial<UpdateState> = {}): UpdateState => ({
  ...initialUpdateState(),
  currentVersion: '0.2.18',
  ...patch,
});
const notice = () => updateNoticeStore.getState();
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let host: FakeHostBridge;
let onRetiring: ReturnType<typeof vi.fn<() => void>>;
let updates: ReturnType<typeof createUpdateController>;

beforeEach(() => {
  host = new FakeHostBridge().install();
  resetUpdateNotice();
  onRetiring = vi.fn<() => void>();
  updates = createUpdateController({ onRetiring });
});

describe('accepting states', () => {
  it('ignores a lower revision and accepts an equal one', () => {
    updates.accept(state({ revision: 5, phase: 'available', offerId: 'o1', version: '0.3.0' }));
    updates.accept(state({ revision: 4, phase: 'idle' }));
    expect(notice().state.phase).toBe('available');
    updates.accept(state({ revision: 5, phase: 'downloading', offerId: 'o1' }));
    expect(notice().state.phase).toBe('downloading');
  });

  it('ignores a payload without a phase, and takes the installed version into the version store', () => {
    updates.accept({ revision: 9 });
    expect(notice().state.revision).toBe(0);
    updates.accept(state({ revision: 1, phase: 'idle', currentVersion: '0.2.19', currentBuild: 4 }));
    expect(versionStore.getState()).toEqual({ version: '0.2.19', build: 4 });
  });

  it.each([
    { phase: 'available', userInitiated: false, visible: true },
    { phase: 'upToDate', userInitiated: false, visible: false },
    { phase: 'upToDate', userInitiated: true, visible: true },
    { phase: 'failed', userInitiated: false, visible: false },
    { phase: 'checking', userInitiated: false, visible: false },
    { phase: 'idle', userInitiated: false, visible: false },
  ] as const)('a silent $phase (userInitiated $userInitiated) is visible: $visible', ({ phase, userInitiated, visible }) => {
    updates.accept(state({ revision: 1, phase, userInitiated }));
    expect(notice().visible).toBe(visible);
  });

  it('a retiring state runs the retire hook', () => {
    updates.accept(state({ revision: 1, phase: 'stopping', retiring: true }));
    expect(onRetiring).toHaveBeenCalledTimes(1);
  });

  it('a cancelled download closes the notice although an install was requested', async () => {
    updates.accept(state({ revision: 1, phase: 'available', offerId: 'o1', version: '0.3.0' }));
    host.handle('update_install', () => new Promise(() => undefined));
    void updates.install();
    expect(notice()).toMatchObject({ visible: true, state: { phase: 'downloading', downloaded: 0, total: null } });
    updates.accept(state({ revision: 2, phase: 'cancelled', offerId: 'o1' }));
    expect(notice().visible).toBe(false);
    updates.accept(state({ revision: 2, phase: 'idle' }));
    expect(notice().visible).toBe(false);
    updates.accept(state({ revision: 3, phase: 'idle' }));
    expect(notice().visible).toBe(false);
  });
});

describe('checking', () => {
  it('a silent upToDate stays hidden; a user check shows it; closing hides it until the next check', async () => {
    host.handle('update_check', (args) => state({ revision: 1, phase: 'upToDate', userInitiated: args['userInitiated'] === true }));
    await updates.check(false);
    expect(notice().visible).toBe(false);
    await updates.check(true);
    expect(notice()).toMatchObject({ visible: true, state: { phase: 'upToDate' } });
    updates.close();
    updates.accept(state({ revision: 1, phase: 'upToDate', userInitiated: true }));
    expect(notice().visible).toBe(false);
    await updates.check(true);
    expect(notice().visible).toBe(true);
  });

  it('shows "checking" at once and joins a check already in flight', async () => {
    let answer: (value: unknown) => void = () => undefined;
    host.handle('update_check', () => new Promise((resolve) => (answer = resolve)));
    const first = updates.check(false);
    await settle();
    expect(notice().state.phase).toBe('checking');
    const second = updates.check(true);
    expect(notice().visible).toBe(true);
    answer(state({ revision: 2, phase: 'upToDate' }));
    await Promise.all([first, second]);
    expect(host.callsOf('update_check')).toHaveLength(1);
    expect(notice()).toMatchObject({ visible: true, state: { phase: 'upToDate' } });
  });

  it('does not paint "checking" over a download', async () => {
    updates.accept(state({ revision: 3, phase: 'downloading', offerId: 'o1' }));
    host.handle('update_check', () => new Promise(() => undefined));
    void updates.check(true);
    expect(notice().state.phase).toBe('downloading');
  });

  it('a failing check reads as "failed" with the unreachable text', async () => {
    host.handle('update_check', () => {
      throw new Error('offline');
    });
    await updates.check(true);
    expect(notice().state).toMatchObject({ phase: 'failed', detail: UNREACHABLE_DETAIL });
  });
});

describe('install and cancel', () => {
  it('installs only an available offer, and shows a failure as its text', async () => {
    await updates.install();
    expect(host.callsOf('update_install')).toHaveLength(0);
    updates.accept(state({ revision: 1, phase: 'available', offerId: 'o1' }));
    host.handle('update_install', () => {
      throw new Error('The offer changed.');
    });
    await updates.install();
    expect(host.callsOf('update_install')[0]?.args).toEqual({ offerId: 'o1' });
    expect(notice()).toMatchObject({ visible: true, state: { phase: 'failed', detail: 'The offer changed.' } });
  });

  it('reads update_status when a cancel fails', async () => {
    updates.accept(state({ revision: 1, phase: 'downloading', offerId: 'o1' }));
    host.handle('update_cancel', () => {
      throw new Error('Not cancellable.');
    });
    host.handle('update_status', () => state({ revision: 2, phase: 'verifying', offerId: 'o1' }));
    await updates.cancel();
    expect(host.callsOf('update_cancel')[0]?.args).toEqual({ offerId: 'o1' });
    expect(notice().state.phase).toBe('verifying');
  });
});

describe('the notice', () => {
  it.each<[string, Partial<UpdateState>, Partial<ReturnType<typeof noticeView>>]>([
    ['checking', { phase: 'checking' }, { title: 'Checking for updates', detail: 'Installed: 0.2.18. Checking the latest release…', spinner: true, closable: true }],
    ['idle', { phase: 'idle' }, { title: 'Checking for updates', spinner: false }],
    ['cancelled reads as idle', { phase: 'cancelled' }, { title: 'Checking for updates' }],
    [
      'available',
      { phase: 'available', version: '0.3.0' },
      { title: 'Corvane 0.3.0 is available', detail: 'You have 0.2.18. Update downloads the new version, then restarts Corvane.', primary: 'update', closable: true },
    ],
    ['available, same version rebuilt', { phase: 'available', version: '0.2.18', build: 9 }, { title: 'Corvane 0.2.18 (build 9) is available' }],
    ['available without a version', { phase: 'available' }, { title: 'Corvane update is available' }],
    [
      'downloading with a total',
      { phase: 'downloading', downloaded: 37, total: 100 },
      { title: 'Downloading your update', detail: 'You can keep working while it downloads. Corvane will restart when it’s ready.', progress: 0.37, spinner: false, closable: false, cancel: true },
    ],
    ['downloading without a total', { phase: 'downloading', downloaded: 5 }, { progress: null, spinner: true }],
    ['verifying', { phase: 'verifying' }, { title: 'Preparing your update', closable: false, cancel: true, spinner: true }],
    ['stopping', { phase: 'stopping' }, { title: 'Preparing to restart', detail: 'Finishing active work before the update installs.', cancel: true }],
    ['installing', { phase: 'installing' }, { title: 'Restarting Corvane', cancel: false, closable: false }],
    ['up to date', { phase: 'upToDate', currentBuild: 0 }, { title: 'You’re up to date', detail: 'You’re running Corvane 0.2.18.' }],
    ['up to date with a build', { phase: 'upToDate', currentBuild: 12 }, { detail: 'You’re running Corvane 0.2.18 (build 12).' }],
    [
      'failed',
      { phase: 'failed' },
      { title: 'The update couldn’t finish', detail: 'Try checking again in a moment. You can keep using Corvane.', icon: 'rotate-ccw', primary: 'retry' },
    ],
    ['failed with a detail', { phase: 'failed', detail: 'Disk full.' }, { detail: 'Disk full.', primary: 'retry' }],
    [
      'a build without an update channel offers no retry',
      { phase: 'failed', detail: NO_UPDATE_CHANNEL_DETAIL },
      { title: 'The update couldn’t finish', detail: NO_UPDATE_CHANNEL_DETAIL, primary: null, closable: true },
    ],
    ['installed version from the app', { phase: 'checking', currentVersion: '' }, { detail: 'Installed: 9.9.9. Checking the latest release…' }],
  ])('%s', (_name, patch, expected) => {
    expect(noticeView(state(patch), '9.9.9')).toMatchObject(expected);
  });

  it('announces progress as a rounded percentage', () => {
    expect(progressText(0.374)).toBe('37 percent');
  });
});

describe('retiring the session for an install', () => {
  it('cancels in-flight requests, retires the research run and closes voice', async () => {
    const { QueryClient } = await import('@tanstack/react-query');
    const { send } = await import('../../core/client');
    const { createAppStore } = await import('../../store/app-store');
    const { retireSession } = await import('../../shared/session-actions');
    // The host settles a cancelled request with "cancelled".
    let cancel: (reason: unknown) => void = () => undefined;
    host.handle('core_request', () => new Promise((_, reject) => (cancel = reject)));
    host.handle('cancel_core_request', () => {
      cancel({ kind: 'cancelled', detail: 'Request cancelled.', status: null });
      return null;
    });
    const store = createAppStore({ storage: null });
    store.getState().claimRun('stock', 'TCS');
    store.getState().setVoiceOpen(true);
    const pending = send('research.advance', undefined, { subject: 'TCS' });
    await settle();
    retireSession({ store, queryClient: new QueryClient() });
    await expect(pending).rejects.toMatchObject({ kind: 'cancelled' });
    expect(host.callsOf('cancel_core_request')).toHaveLength(1);
    expect(store.getState()).toMatchObject({ activeRun: null, voiceOpen: false });
  });
});
