import { QueryClient } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cancelAll } from '../core/client';
import { createAppStore, type AppStore } from '../store/app-store';
import { updateNoticeStore, initialUpdateState } from '../store/update-notice-store';
import { versionStore } from '../store/version-store';
import { signOutAction } from '../shared/session-actions';
import { handleHostEvent, startApp, STARTUP_EVENTS } from './startup';
import { FakeHostBridge } from '../../tests/support/fake-host';

let host: FakeHostBridge;
let store: AppStore;
let queryClient: QueryClient;
const ctx = () => ({ store, queryClient });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const account = { email: 'asha@example.com', provider: 'google', connected_since: 1 };
const bootstrapAnswer = (extra: Record<string, unknown> = {}) => ({
  core: { state: 'stopped', attempts: 0, launch_error: null, stderr_tail: '' },
  app: { version: '0.2.18', build: 7 },
  platform: { os: 'linux', arch: 'x86_64', vault: 'system keyring' },
  account: null,
  auth_config: { google: 'id', apple: false, api_base: 'https://accounts.invalid' },
  ...extra,
});

beforeEach(() => {
  cancelAll();
  host = new FakeHostBridge().install();
  store = createAppStore({ storage: null });
  queryClient = new QueryClient();
  updateNoticeStore.setState({ state: initialUpdateState(), visible: false });
});
afterEach(() => vi.useRealTimers());

describe('start-up', () => {
  it('subscribes to the eleven events, then goes to sign-in when there is no account', async () => {
    host.handle('bootstrap', () => bootstrapAnswer());
    startApp(ctx());
    await settle();
    for (const event of STARTUP_EVENTS) expect(host.listening(event), event).toBe(1);
    expect(store.getState().phase).toBe('sign-in');
    expect(versionStore.getState()).toEqual({ version: '0.2.18', build: 7 });
  });

  it.each([
    { provider: 'x', expected: 'google' },
    { provider: 'email', expected: 'email' },
    { provider: 'apple', expected: 'apple' },
  ])('a stored account with provider $provider signs in as $expected and starts the core', async ({ provider, expected }) => {
    host.handle('bootstrap', () => bootstrapAnswer({ account: { ...account, provider } }));
    host.handle('core_ensure_started', () => ({ state: 'ready' }));
    store.getState().setSetupCompletedVersion('0.2.18');
    startApp(ctx());
    await settle();
    expect(store.getState().session).toMatchObject({ email: account.email, provider: expected, exp: Number.MAX_SAFE_INTEGER });
    expect(store.getState()).toMatchObject({ phase: 'shell', conn: 'connected', coreState: 'ready' });
  });

  it('goes to setup when setup was never completed', async () => {
    host.handle('bootstrap', () => bootstrapAnswer({ account }));
    startApp(ctx());
    await settle();
    expect(store.getState().phase).toBe('setup');
  });

  it('a failed core start shows why on the sign-in screen', async () => {
    host.handle('bootstrap', () => bootstrapAnswer({ account }));
    host.handle('core_ensure_started', () => {
      throw new Error('The core could not be started.');
    });
    startApp(ctx());
    await settle();
    expect(store.getState()).toMatchObject({ phase: 'sign-in', conn: 'disconnected', coreState: 'failed', launchError: 'The core could not be started.' });
  });

  it('a sign-out while the core starts stays on sign-in', async () => {
    let release!: () => void;
    host.handle('bootstrap', () => bootstrapAnswer({ account }));
    host.handle('core_ensure_started', () => new Promise<unknown>((resolve) => (release = () => resolve({}))));
    startApp(ctx());
    await settle();
    store.getState().signOut();
    release();
    await settle();
    expect(store.getState()).toMatchObject({ phase: 'sign-in', conn: 'disconnected', session: null });
  });

  it.each([
    { name: 'bootstrap failing', setup: (h: FakeHostBridge) => h.handle('bootstrap', () => { throw new Error('vault locked'); }), text: 'Host startup failed: vault locked' },
    { name: 'a failed subscription', setup: (h: FakeHostBridge) => h.handle('plugin:event|listen', () => { throw new Error('Command plugin:event|listen not allowed by ACL'); }), text: 'Host startup failed: Command plugin:event|listen not allowed by ACL' },
  ])('$name goes to sign-in with the host text', async ({ setup, text }) => {
    setup(host);
    startApp(ctx());
    await settle();
    expect(store.getState()).toMatchObject({ phase: 'sign-in', lastError: text });
  });

  it('says the bridge is missing when the host object is not there', async () => {
    delete window.__corvaneHost;
    startApp(ctx());
    await settle();
    expect(store.getState().lastError).toBe('Host startup failed: Host bridge unavailable');
  });

  it('drops every subscription when the root goes away', async () => {
    host.handle('bootstrap', () => bootstrapAnswer());
    const stop = startApp(ctx());
    await settle();
    stop();
    for (const event of STARTUP_EVENTS) expect(host.listening(event)).toBe(0);
  });
});

describe('host events', () => {
  const signedIn = () => store.getState().signIn('a@b.c', 'google', 1);

  it('core://hydrated with no account changes nothing', () => {
    handleHostEvent(ctx(), 'core://hydrated', {});
    expect(store.getState()).toMatchObject({ conn: 'disconnected', coreState: 'stopped' });
  });

  it('core://hydrated while signed in connects and marks queries stale', () => {
    signedIn();
    const invalidate = vi.spyOn(queryClient, 'invalidateQueries');
    handleHostEvent(ctx(), 'core://hydrated', {});
    expect(store.getState()).toMatchObject({ conn: 'connected', coreState: 'ready' });
    expect(invalidate).toHaveBeenCalled();
  });

  it.each([
    { name: 'crashed without detail', event: 'core://crashed', payload: {}, state: 'crashed', launchError: 'The research core stopped. Restart it to reconnect.' },
    { name: 'hydration failed with detail', event: 'core://hydration-failed', payload: { detail: 'bad key' }, state: 'failed', launchError: 'bad key' },
    { name: 'restart exhausted', event: 'core://restart-exhausted', payload: { detail: 'gave up' }, state: 'restart-exhausted', launchError: 'gave up' },
    { name: 'status stopped', event: 'core://status', payload: { state: 'stopped' }, state: 'stopped', launchError: 'The research core stopped. Restart it to reconnect.' },
  ])('$name', ({ event, payload, state, launchError }) => {
    signedIn();
    handleHostEvent(ctx(), event, payload);
    expect(store.getState()).toMatchObject({ conn: 'disconnected', coreState: state, launchError });
  });

  it('core://crashed while the session retires for an update sets no launch error', () => {
    signedIn();
    updateNoticeStore.setState({ state: { ...initialUpdateState(), retiring: true } });
    handleHostEvent(ctx(), 'core://crashed', {});
    expect(store.getState()).toMatchObject({ coreState: 'crashed', launchError: null });
  });

  it.each([
    { failures: ['a', 'b'], expected: 'a\nb' },
    { failures: [], expected: null },
  ])('plugins://rearm $failures', ({ failures, expected }) => {
    store.getState().setPluginRearmError('old');
    handleHostEvent(ctx(), 'plugins://rearm', { failures });
    expect(store.getState().pluginRearmError).toBe(expected);
  });

  it('account://signed-out empties the cache and returns to sign-in', () => {
    signedIn();
    queryClient.setQueryData(['portfolio'], { x: 1 });
    handleHostEvent(ctx(), 'account://signed-out', null);
    expect(queryClient.getQueryData(['portfolio'])).toBeUndefined();
    expect(store.getState()).toMatchObject({ phase: 'sign-in', session: null, sessionGeneration: 1 });
  });

  it('core://starting and core://ready move through connecting', () => {
    handleHostEvent(ctx(), 'core://starting', {});
    expect(store.getState()).toMatchObject({ conn: 'connecting', coreState: 'starting' });
    handleHostEvent(ctx(), 'core://ready', {});
    expect(store.getState()).toMatchObject({ conn: 'connecting', coreState: 'hydrating' });
  });
});

describe('sign-out action', () => {
  it('signs out locally before asking the host, shows a host failure, and ends signing out', async () => {
    store.getState().signIn('a@b.c', 'google', 1);
    // Read in the handler, checked here: a failed check inside it would only reject the host call.
    let phaseAsked: string | undefined;
    host.handle('sign_out', () => {
      phaseAsked = store.getState().phase;
      throw new Error('The account server could not be reached.');
    });
    await signOutAction(ctx());
    expect(phaseAsked).toBe('sign-in');
    expect(store.getState()).toMatchObject({ signingOut: false, lastError: 'The account server could not be reached.', session: null });
  });

  it('is ignored while a sign-out runs', async () => {
    store.getState().setSigningOut(true);
    await signOutAction(ctx());
    expect(host.callsOf('sign_out')).toHaveLength(0);
  });
});
