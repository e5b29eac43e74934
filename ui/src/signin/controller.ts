// The sign-in screen's logic. Browser and device attempts are numbered: an
// attempt whose number is no longer the counter's is stale, and every late
// answer, event or timer of it changes nothing. Each attempt subscribes to
// the outcome events before it calls the host, so a quick completion cannot
// be missed. E-mail and password stay with the form; only the request
// carries them.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { commands } from '../bridge/commands';
import { errorText } from '../bridge/error-text';
import { listen as hostListen, type Unlisten } from '../bridge/events';
import type { AppStore, Provider } from '../store/app-store';
import { finishSignIn, startCoreAfterSignIn, type SignInHost } from './finish';
import {
  BROWSER_LIMIT_MS,
  BROWSER_NOT_OPENED_EVENT,
  CANCEL_TEXT,
  DEVICE_LIMIT_MS,
  failureText,
  TIMEOUT_TEXT,
  WAIT_BROWSER,
  WAIT_CORE,
  WAIT_DEVICE,
  type Method,
} from './texts';

export type EmailIntent = 'signin' | 'signup' | 'reset' | 'resend';

export interface SessionRecord {
  session: string;
  signout_pending: boolean;
  notice: string | null;
}

export interface DeviceAnswer {
  user_code: string;
  verification_uri: string;
}

export interface EmailNote {
  text: string;
  alert: boolean;
  hint: boolean;
}

export interface SignInView {
  method: Method | null;
  waitLine: string | null;
  device: DeviceAnswer | null;
  link: string | null;
  /** The sign-in link the host could not open in a browser. */
  unopenedLink: string | null;
  pasted: string;
  pasteError: string | null;
  emailIntent: EmailIntent | null;
  emailNote: EmailNote | null;
  session: SessionRecord | null;
  retryBusy: boolean;
}

export const INITIAL_VIEW: SignInView = {
  method: null,
  waitLine: null,
  device: null,
  link: null,
  unopenedLink: null,
  pasted: '',
  pasteError: null,
  emailIntent: null,
  emailNote: null,
  session: null,
  retryBusy: false,
};

export type SignInCommands = SignInHost &
  Pick<
    typeof commands,
    | 'authState'
    | 'sessionVerify'
    | 'signOut'
    | 'oauthGoogleStart'
    | 'oauthGoogleDeviceStart'
    | 'oauthGooglePaste'
    | 'oauthAppleStart'
    | 'oauthCancel'
    | 'accountPassword'
  >;

export interface SignInDeps {
  store: AppStore;
  host?: SignInCommands;
  listen?: (event: string, handler: (payload: unknown) => void) => Promise<Unlisten>;
}

type Outcome = { ok: true } | { ok: false; detail: string | undefined };

const field = (value: unknown, key: string): unknown =>
  typeof value === 'object' && value !== null ? (value as Record<string, unknown>)[key] : undefined;
const textField = (value: unknown, key: string): string | undefined => {
  const found = field(value, key);
  return typeof found === 'string' ? found : undefined;
};

export function readSessionRecord(value: unknown): SessionRecord | null {
  if (typeof value !== 'object' || value === null) return null;
  return {
    session: textField(value, 'session') ?? 'none',
    signout_pending: field(value, 'signout_pending') === true,
    notice: textField(value, 'notice') ?? null,
  };
}

function readDevice(value: unknown): DeviceAnswer {
  return { user_code: textField(value, 'user_code') ?? '', verification_uri: textField(value, 'verification_uri') ?? '' };
}

export const isBlocked = (session: SessionRecord | null): boolean =>
  session?.signout_pending === true || session?.session === 'retry';

export class SignInController {
  readonly view: StoreApi<SignInView> = createStore<SignInView>()(() => ({ ...INITIAL_VIEW }));
  private readonly store: AppStore;
  private readonly host: SignInCommands;
  private readonly listen: NonNullable<SignInDeps['listen']>;
  private counter = 0;
  private cancelHook: (() => void) | null = null;

  constructor(deps: SignInDeps) {
    this.store = deps.store;
    this.host = deps.host ?? commands;
    this.listen = deps.listen ?? hostListen;
  }

  private patch(values: Partial<SignInView>): void {
    this.view.setState(values);
  }

  /** Every sign-in action waits while this is true. */
  locked(): boolean {
    const view = this.view.getState();
    return (
      view.method !== null ||
      view.emailIntent !== null ||
      this.store.getState().signingOut ||
      isBlocked(view.session) ||
      view.retryBusy
    );
  }

  /**
   * A new attempt makes the last one's alerts stale: its error, the e-mail
   * form's failure, the session record's notice and a failed core start. Left
   * up, they would stack with the new attempt's own outcome.
   */
  private clearOldAlerts(): void {
    const view = this.view.getState();
    if (view.emailNote?.alert) this.patch({ emailNote: null });
    if (view.session?.notice) this.patch({ session: { ...view.session, notice: null } });
    const state = this.store.getState();
    state.setError(null);
    if (state.launchError !== null) state.setLaunchError(null);
  }

  /** Reads the session record on entry and whenever a sign-out ends; errors are ignored. */
  async loadSessionRecord(): Promise<void> {
    try {
      this.patch({ session: readSessionRecord(await this.host.authState()) });
    } catch {
      // Unknown: behave as if nothing were blocked.
    }
  }

  /** Runs a browser or device sign-in from start to finish. */
  async startMethod(method: Method): Promise<void> {
    if (this.locked()) return;
    const provider: Provider = method === 'apple' ? 'apple' : 'google';
    const attempt = ++this.counter;
    const stale = () => attempt !== this.counter;
    this.patch({ method, waitLine: method === 'device' ? WAIT_DEVICE : WAIT_BROWSER });
    this.clearOldAlerts();

    let settle: (outcome: Outcome) => void = () => undefined;
    let settled = false;
    const slot = new Promise<Outcome>((resolve) => {
      settle = (outcome) => {
        if (settled) return;
        settled = true;
        resolve(outcome);
      };
    });
    let timer: ReturnType<typeof setTimeout> | undefined;
    const subscriptions: Unlisten[] = [];
    const cancelHook = () => {
      clearTimeout(timer);
      for (const stop of subscriptions.splice(0)) stop();
      settle({ ok: false, detail: CANCEL_TEXT });
    };
    this.cancelHook = cancelHook;

    try {
      const subscribe = async (event: string, onEvent: (payload: unknown) => void) => {
        const stop = await this.listen(event, onEvent);
        if (stale()) stop();
        else subscriptions.push(stop);
      };
      await Promise.all([
        subscribe('oauth://completed', () => settle({ ok: true })),
        subscribe('oauth://failed', (payload) => settle({ ok: false, detail: textField(payload, 'detail') })),
        // Names the link it was asked to open, so an older attempt's late report is told apart.
        subscribe(BROWSER_NOT_OPENED_EVENT, (payload) => {
          if (!stale()) this.patch({ unopenedLink: textField(payload, 'url') ?? null });
        }),
      ]);
      if (stale()) return;
      timer = setTimeout(
        () => settle({ ok: false, detail: TIMEOUT_TEXT }),
        method === 'device' ? DEVICE_LIMIT_MS : BROWSER_LIMIT_MS,
      );

      if (method === 'device') {
        const answer = await this.host.oauthGoogleDeviceStart();
        if (!stale()) this.patch({ device: readDevice(answer) });
      } else if (method === 'google') {
        const link = await this.host.oauthGoogleStart();
        if (!stale()) this.patch({ link: typeof link === 'string' ? link : null });
      } else {
        await this.host.oauthAppleStart();
      }

      const outcome = await slot;
      if (stale()) return;
      if (!outcome.ok) {
        await this.host.oauthCancel().catch(() => undefined);
        if (outcome.detail !== CANCEL_TEXT) this.store.getState().setError(failureText(provider, outcome.detail));
        return;
      }
      await finishSignIn(this.store, this.host, provider, () => !stale(), () => this.patch({ waitLine: WAIT_CORE }));
    } catch (failure) {
      if (!stale()) {
        this.host.oauthCancel().catch(() => undefined);
        this.store.getState().setError(failureText(provider, errorText(failure)));
      }
    } finally {
      cancelHook();
      if (this.cancelHook === cancelHook) this.cancelHook = null;
      if (!stale()) {
        this.patch({
          method: null,
          waitLine: null,
          link: null,
          unopenedLink: null,
          device: null,
          pasted: '',
          pasteError: null,
        });
      }
    }
  }

  /** "Cancel sign-in": the running attempt becomes stale and the host attempt ends. */
  async cancel(): Promise<void> {
    this.counter += 1;
    this.cancelHook?.();
    this.patch({ method: null, waitLine: null, link: null, unopenedLink: null, device: null });
    try {
      await this.host.oauthCancel();
    } catch (failure) {
      this.store.getState().setError(errorText(failure));
    }
  }

  /** The screen closes: any running attempt becomes stale; the host is not told. */
  close(): void {
    this.counter += 1;
    this.cancelHook?.();
  }

  setPasted(text: string): void {
    this.patch({ pasted: text });
  }

  /** "Finish sign-in" with the address the browser ended on; success arrives as an event. */
  async submitPaste(): Promise<void> {
    const address = this.view.getState().pasted;
    if (address.trim() === '') return;
    this.patch({ pasteError: null });
    try {
      await this.host.oauthGooglePaste(address);
    } catch (failure) {
      this.patch({ pasteError: errorText(failure) });
    }
  }

  /**
   * An e-mail request. `onSignedIn` runs before the account is read back, so
   * the form can clear its password field first.
   */
  async emailRequest(intent: EmailIntent, email: string, password: string, onSignedIn: () => void): Promise<void> {
    if (this.locked()) return;
    this.clearOldAlerts();
    this.patch({ emailIntent: intent, emailNote: null });
    try {
      const answer = await this.host.accountPassword({
        intent,
        email,
        password: intent === 'signin' || intent === 'signup' ? password : '',
      });
      if (field(answer, 'status') === 'signed_in') {
        onSignedIn();
        await finishSignIn(this.store, this.host, 'email', () => true);
      } else {
        this.patch({ emailNote: { text: textField(answer, 'message') ?? '', alert: false, hint: false } });
      }
    } catch (failure) {
      this.patch({ emailNote: { text: errorText(failure), alert: true, hint: intent === 'signin' } });
    } finally {
      this.patch({ emailIntent: null });
    }
  }

  async retrySignOut(): Promise<void> {
    if (this.view.getState().retryBusy) return;
    this.patch({ retryBusy: true });
    this.store.getState().setError(null);
    try {
      await this.host.signOut();
    } catch (failure) {
      this.store.getState().setError(errorText(failure));
    }
    const session = await this.host.authState().then(readSessionRecord, () => null);
    this.patch({ session, retryBusy: false });
  }

  async retryVerification(): Promise<void> {
    if (this.view.getState().retryBusy) return;
    this.patch({ retryBusy: true });
    this.store.getState().setError(null);
    try {
      const session = readSessionRecord(await this.host.sessionVerify());
      this.patch({ session });
      if (session?.session === 'verified') await finishSignIn(this.store, this.host, 'google', () => true);
    } catch (failure) {
      this.store.getState().setError(errorText(failure));
    } finally {
      this.patch({ retryBusy: false });
    }
  }

  retryCoreStartup(): Promise<void> {
    return startCoreAfterSignIn(this.store, this.host);
  }
}
