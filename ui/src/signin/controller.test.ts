import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetEventHandlersForTest } from '../bridge/events';
import { SignInController } from './controller';
import { codeLabel, failureText, shownAddress } from './texts';
import { createAppStore, type AppStore } from '../store/app-store';
import { FakeHostBridge } from '../../tests/support/fake-host';

let host: FakeHostBridge;
let store: AppStore;
let signIn: SignInController;
const settle = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
};

const account = (provider = 'google') => ({ app: { version: '0.2.18' }, account: { email: 'asha@example.com', provider } });

/** Holds every call of a command until released. */
function hold(command: string) {
  let release: (value: unknown) => void = () => undefined;
  let fail: (error: unknown) => void = () => undefined;
  host.handle(command, () => new Promise((resolve, reject) => ((release = resolve), (fail = reject))));
  return { release: (value: unknown) => release(value), fail: (error: unknown) => fail(error) };
}

beforeEach(() => {
  resetEventHandlersForTest();
  host = new FakeHostBridge().install();
  store = createAppStore({ storage: null });
  store.getState().setPhase('sign-in');
  signIn = new SignInController({ store });
  host.handle('bootstrap', () => account());
  host.handle('core_ensure_started', () => ({ state: 'ready' }));
  host.handle('oauth_google_start', () => 'https://accounts.google.com/o/oauth2/v2/auth?x=1');
});
afterEach(() => vi.useRealTimers());

describe('a new attempt clears the last one\'s alerts', () => {
  it.each([
    { name: 'a Google attempt', start: () => signIn.startMethod('google') },
    { name: 'a device attempt', start: () => signIn.startMethod('device') },
    { name: 'an e-mail request', start: () => signIn.emailRequest('signup', 'asha@example.com', 'pw-123456', () => undefined) },
  ])('$name drops the error, the e-mail alert, the session notice and a failed core start', async ({ start }) => {
    host.handle('auth_state', () => ({ session: 'expired', signout_pending: false, notice: 'Your session expired.' }));
    host.handle('oauth_google_device_start', () => ({ user_code: 'ABCD', verification_uri: 'https://www.google.com/device' }));
    host.handle('account_password', () => {
      throw 'Wrong password.';
    });
    await signIn.emailRequest('signin', 'asha@example.com', 'pw', () => undefined);
    await signIn.loadSessionRecord();
    store.getState().setLaunchError('Core failed.');
    store.getState().setError('Google sign-in didn\'t complete: timed out');
    expect(signIn.view.getState()).toMatchObject({ emailNote: { alert: true }, session: { notice: 'Your session expired.' } });

    host.handle('account_password', () => new Promise(() => undefined));
    void start();
    await settle();
    expect(store.getState()).toMatchObject({ lastError: null, launchError: null });
    expect(signIn.view.getState()).toMatchObject({ emailNote: null, session: { session: 'expired', notice: null } });
  });
});

describe('browser and device attempts', () => {
  it('subscribes to both outcome events before calling the host, and a completion before the answer still succeeds', async () => {
    const start = hold('oauth_google_start');
    const running = signIn.startMethod('google');
    await settle();
    const order = host.calls.map((c) => c.command);
    expect(order.indexOf('oauth_google_start')).toBeGreaterThan(order.lastIndexOf('plugin:event|listen'));
    expect(host.listening('oauth://completed')).toBe(1);
    expect(host.listening('oauth://failed')).toBe(1);
    expect(signIn.view.getState()).toMatchObject({ method: 'google', waitLine: 'Finish signing in with your browser, then come back.' });
    host.emit('oauth://completed', { email: 'asha@example.com' });
    start.release('https://accounts.google.com/o/oauth2/v2/auth');
    await running;
    expect(store.getState()).toMatchObject({ phase: 'setup', conn: 'connected', session: { provider: 'google', exp: Number.MAX_SAFE_INTEGER } });
    expect(host.listening('oauth://completed')).toBe(0);
    expect(signIn.view.getState()).toMatchObject({ method: null, waitLine: null, link: null });
  });

  it('goes to the shell when setup was completed before', async () => {
    store.getState().setSetupCompletedVersion('0.2.18');
    const running = signIn.startMethod('google');
    await settle();
    host.emit('oauth://completed', {});
    await running;
    expect(store.getState().phase).toBe('shell');
  });

  it('ignores a late completion after "Cancel sign-in"', async () => {
    const running = signIn.startMethod('google');
    await settle();
    await signIn.cancel();
    host.emit('oauth://completed', {});
    await running;
    await settle();
    expect(host.callsOf('oauth_cancel')).toHaveLength(1);
    expect(host.callsOf('bootstrap')).toHaveLength(0);
    expect(store.getState()).toMatchObject({ phase: 'sign-in', lastError: null, session: null });
    expect(signIn.view.getState().method).toBeNull();
  });

  it.each([
    { method: 'device', quiet: 600_000, limit: 610_000 },
    { method: 'google', quiet: 179_999, limit: 180_000 },
    { method: 'apple', quiet: 179_999, limit: 180_000 },
  ] as const)('$method times out at $limit ms, not before', async ({ method, quiet, limit }) => {
    vi.useFakeTimers();
    host.handle('oauth_google_device_start', () => ({ user_code: 'ABCD-EFGH', verification_uri: 'https://www.google.com/device' }));
    const running = signIn.startMethod(method);
    await vi.advanceTimersByTimeAsync(quiet);
    expect(store.getState().lastError).toBeNull();
    expect(host.callsOf('oauth_cancel')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(limit - quiet);
    await running;
    const prefix = method === 'apple' ? "Apple sign-in didn't complete:" : "Google sign-in didn't complete:";
    expect(store.getState().lastError).toBe(`${prefix} Sign-in timed out — the browser never returned.`);
    expect(host.callsOf('oauth_cancel')).toHaveLength(1);
  });

  it('keeps the device answer while waiting', async () => {
    host.handle('oauth_google_device_start', () => ({ user_code: 'ABCD-EFGH', verification_uri: 'https://www.google.com/device' }));
    void signIn.startMethod('device');
    await settle();
    expect(signIn.view.getState()).toMatchObject({
      method: 'device',
      waitLine: 'Waiting for the other device…',
      device: { user_code: 'ABCD-EFGH', verification_uri: 'https://www.google.com/device' },
    });
  });

  it.each([
    [{}, "Google sign-in didn't complete: Sign-in failed. Try again."],
    [{ detail: 'Access denied.' }, "Google sign-in didn't complete: Access denied."],
    [{ detail: "Google sign-in didn't complete: state mismatch." }, "Google sign-in didn't complete: state mismatch."],
  ])('a failure event %j shows "%s" and cancels the host attempt', async (payload, shown) => {
    const running = signIn.startMethod('google');
    await settle();
    host.emit('oauth://failed', payload);
    await running;
    expect(store.getState().lastError).toBe(shown);
    expect(host.callsOf('oauth_cancel')).toHaveLength(1);
  });

  it('a host error while the attempt is current is prefixed, and the attempt is cancelled', async () => {
    host.handle('oauth_google_start', () => {
      throw new Error('Another sign-in is running.');
    });
    await signIn.startMethod('google');
    expect(store.getState().lastError).toBe("Google sign-in didn't complete: Another sign-in is running.");
    expect(host.callsOf('oauth_cancel')).toHaveLength(1);
  });

  it('a completion whose account was not saved says so', async () => {
    host.handle('bootstrap', () => ({ account: null }));
    const running = signIn.startMethod('google');
    await settle();
    host.emit('oauth://completed', {});
    await running;
    expect(store.getState().lastError).toBe("Google sign-in didn't complete: The sign-in session was not saved. Try again.");
  });

  it('closing the screen makes the attempt stale without telling the host', async () => {
    const running = signIn.startMethod('google');
    await settle();
    signIn.close();
    host.emit('oauth://completed', {});
    await running;
    expect(host.callsOf('oauth_cancel')).toHaveLength(0);
    expect(host.callsOf('bootstrap')).toHaveLength(0);
  });

  it('a browser that could not be opened on this attempt\'s link is shown; an older link\'s report is not', async () => {
    const link = 'https://accounts.google.com/o/oauth2/v2/auth?x=1';
    const start = hold('oauth_google_start');
    const running = signIn.startMethod('google');
    await settle();
    expect(host.listening('oauth://browser_not_opened')).toBe(1);
    // The report may arrive before the command's answer.
    host.emit('oauth://browser_not_opened', { url: link, detail: 'xdg-open exited with status 3' });
    start.release(link);
    await settle();
    const view = signIn.view.getState();
    expect(view.link).toBe(link);
    expect(view.unopenedLink).toBe(link);
    host.emit('oauth://browser_not_opened', { url: 'https://accounts.google.com/o/oauth2/v2/auth?x=old', detail: '' });
    await settle();
    expect(signIn.view.getState().unopenedLink).not.toBe(signIn.view.getState().link);
    await signIn.cancel();
    await running;
    expect(signIn.view.getState()).toMatchObject({ link: null, unopenedLink: null });
    expect(host.listening('oauth://browser_not_opened')).toBe(0);
  });

  it('a pasted address goes to the host as typed; its error stays under the form', async () => {
    host.handle('oauth_google_paste', () => {
      throw new Error('That address is not the sign-in callback.');
    });
    signIn.setPasted('   ');
    await signIn.submitPaste();
    expect(host.callsOf('oauth_google_paste')).toHaveLength(0);
    signIn.setPasted(' http://127.0.0.1:5/callback?code=c ');
    await signIn.submitPaste();
    expect(host.callsOf('oauth_google_paste')[0]?.args).toEqual({ address: ' http://127.0.0.1:5/callback?code=c ' });
    expect(signIn.view.getState().pasteError).toBe('That address is not the sign-in callback.');
  });
});

describe('core start after sign-in', () => {
  it('a failed start keeps the session, shows the host text and stays on sign-in', async () => {
    host.handle('core_ensure_started', () => {
      throw new Error('Core failed.');
    });
    const running = signIn.startMethod('google');
    await settle();
    host.emit('oauth://completed', {});
    await running;
    expect(store.getState()).toMatchObject({ phase: 'sign-in', conn: 'disconnected', coreState: 'failed', launchError: 'Core failed.' });
    expect(store.getState().session).not.toBeNull();
  });

  it('a sign-out while the core starts wins', async () => {
    const core = hold('core_ensure_started');
    const running = signIn.startMethod('google');
    await settle();
    host.emit('oauth://completed', {});
    await settle();
    expect(signIn.view.getState().waitLine).toBe('Starting the research core…');
    store.getState().signOut();
    core.release({ state: 'ready' });
    await running;
    expect(store.getState()).toMatchObject({ phase: 'sign-in', conn: 'disconnected', session: null });
  });
});

describe('e-mail', () => {
  it.each([
    { intent: 'signin', sent: 'secret-pw' },
    { intent: 'signup', sent: 'secret-pw' },
    { intent: 'reset', sent: '' },
    { intent: 'resend', sent: '' },
  ] as const)('$intent sends password "$sent"', async ({ intent, sent }) => {
    host.handle('account_password', () => ({ status: 'sent', message: 'Check your inbox.' }));
    await signIn.emailRequest(intent, 'asha@example.com', 'secret-pw', () => undefined);
    expect(host.callsOf('account_password')[0]?.args).toEqual({ intent, email: 'asha@example.com', password: sent });
    expect(signIn.view.getState().emailNote).toEqual({ text: 'Check your inbox.', alert: false, hint: false });
  });

  it.each([
    { intent: 'signin', hint: true },
    { intent: 'signup', hint: false },
  ] as const)('an error of $intent is an alert (hint $hint)', async ({ intent, hint }) => {
    host.handle('account_password', () => {
      throw new Error('Wrong password.');
    });
    await signIn.emailRequest(intent, 'a@b.c', 'pw', () => undefined);
    expect(signIn.view.getState().emailNote).toEqual({ text: 'Wrong password.', alert: true, hint });
  });

  it('signed_in clears the password first, then records the account as e-mail and starts the core', async () => {
    host.handle('account_password', () => ({ status: 'signed_in' }));
    host.handle('bootstrap', () => account('email'));
    const cleared = vi.fn();
    await signIn.emailRequest('signin', 'asha@example.com', 'pw', cleared);
    expect(cleared).toHaveBeenCalledTimes(1);
    expect(store.getState()).toMatchObject({ phase: 'setup', session: { provider: 'email' } });
    expect(signIn.view.getState().emailIntent).toBeNull();
  });
});

describe('blocked states and retries', () => {
  it('with a pending sign-out only "Retry sign out" works', async () => {
    host.handle('auth_state', () => ({ session: 'none', signout_pending: true, notice: 'Sign-out did not finish.' }));
    await signIn.loadSessionRecord();
    expect(signIn.locked()).toBe(true);
    await signIn.startMethod('google');
    await signIn.emailRequest('signin', 'a@b.c', 'pw', () => undefined);
    expect(host.callsOf('oauth_google_start')).toHaveLength(0);
    expect(host.callsOf('account_password')).toHaveLength(0);
    host.handle('auth_state', () => ({ session: 'none', signout_pending: false, notice: null }));
    await signIn.retrySignOut();
    expect(host.callsOf('sign_out')).toHaveLength(1);
    expect(signIn.locked()).toBe(false);
  });

  it('an e-mail account restored by session verification is recorded as e-mail', async () => {
    host.handle('auth_state', () => ({ session: 'retry', signout_pending: false, notice: null }));
    host.handle('session_verify', () => ({ session: 'verified', signout_pending: false, notice: null }));
    host.handle('bootstrap', () => account('email'));
    await signIn.loadSessionRecord();
    expect(signIn.locked()).toBe(true);
    await signIn.retryVerification();
    expect(store.getState()).toMatchObject({ phase: 'setup', session: { provider: 'email' } });
  });

  it('an unreadable session record leaves nothing blocked', async () => {
    host.handle('auth_state', () => {
      throw new Error('Credential store is locked; relaunch to recover.');
    });
    await signIn.loadSessionRecord();
    expect(signIn.locked()).toBe(false);
  });
});

describe('texts', () => {
  it.each([
    ['google', undefined, "Google sign-in didn't complete: Sign-in failed. Try again."],
    ['apple', 'x', "Apple sign-in didn't complete: x"],
    ['google', "Apple sign-in didn't complete: y", "Apple sign-in didn't complete: y"],
  ] as const)('failureText(%s, %s)', (provider, detail, shown) => {
    expect(failureText(provider, detail)).toBe(shown);
  });

  it('names the device code letter by letter and shows the address without https://', () => {
    expect(codeLabel('ABCD-EFGH')).toBe('Code A B C D - E F G H');
    expect(shownAddress('https://www.google.com/device')).toBe('www.google.com/device');
  });
});
