// How the interface comes up and follows the host afterwards: the start-up
// sequence and the host events that change the store.
import { commands } from '../bridge/commands';
import { errorText } from '../bridge/error-text';
import { listen, type Unlisten } from '../bridge/events';
import { stopWork, type SessionContext } from '../shared/session-actions';
import type { AppStore, CoreState, Provider } from '../store/app-store';
import { sessionRetiring } from '../store/update-notice-store';
import { setAppVersion } from '../store/version-store';

export const CORE_LOST_TEXT = 'The research core stopped. Restart it to reconnect.';

export const STARTUP_EVENTS = [
  'core://starting',
  'core://ready',
  'core://hydrated',
  'core://hydration-failed',
  'core://degraded',
  'core://crashed',
  'core://restart-exhausted',
  'core://status',
  'account://signed-out',
  'secrets://changed',
  'plugins://rearm',
] as const;

const field = (payload: unknown, key: string): unknown =>
  typeof payload === 'object' && payload !== null ? (payload as Record<string, unknown>)[key] : undefined;

const detailOf = (payload: unknown): string | undefined => {
  const detail = field(payload, 'detail');
  return typeof detail === 'string' ? detail : undefined;
};

export function coreLost(ctx: SessionContext, state: CoreState, detail?: string): void {
  stopWork(ctx);
  const store = ctx.store.getState();
  store.setConn('disconnected', state);
  const now = ctx.store.getState();
  if (now.session === null || now.signingOut || sessionRetiring()) return;
  now.setLaunchError(detail ?? CORE_LOST_TEXT);
}

const signedInAndSteady = (store: AppStore) => {
  const state = store.getState();
  return state.session !== null && !state.signingOut;
};

export function handleHostEvent(ctx: SessionContext, event: string, payload: unknown): void {
  const { store, queryClient } = ctx;
  switch (event) {
    case 'core://starting':
      stopWork(ctx);
      store.getState().setConn('connecting', 'starting');
      return;
    case 'core://ready':
      store.getState().setConn('connecting', 'hydrating');
      return;
    case 'core://hydrated':
      if (!signedInAndSteady(store)) return;
      store.getState().setConn('connected', 'ready');
      void queryClient.invalidateQueries();
      return;
    case 'core://hydration-failed':
      coreLost(ctx, 'failed', detailOf(payload));
      return;
    case 'core://degraded':
      store.getState().setConn('connected', 'degraded');
      store.getState().setError(detailOf(payload) ?? null);
      return;
    case 'core://crashed':
      coreLost(ctx, 'crashed', detailOf(payload));
      return;
    case 'core://restart-exhausted':
      coreLost(ctx, 'restart-exhausted', detailOf(payload));
      return;
    case 'core://status':
      if (field(payload, 'state') === 'stopped') coreLost(ctx, 'stopped');
      return;
    case 'account://signed-out':
      stopWork(ctx);
      queryClient.clear();
      store.getState().signOut();
      return;
    case 'secrets://changed':
      void queryClient.invalidateQueries();
      return;
    case 'plugins://rearm': {
      const failures = field(payload, 'failures');
      const texts = Array.isArray(failures) ? failures.filter((f): f is string => typeof f === 'string') : [];
      store.getState().setPluginRearmError(texts.length > 0 ? texts.join('\n') : null);
      return;
    }
    default:
      return;
  }
}

async function subscribeAll(ctx: SessionContext): Promise<Unlisten[]> {
  const results = await Promise.allSettled(
    STARTUP_EVENTS.map((event) => listen(event, (payload) => handleHostEvent(ctx, event, payload))),
  );
  const stops = results.flatMap((result) => (result.status === 'fulfilled' ? [result.value] : []));
  const failed = results.find((result): result is PromiseRejectedResult => result.status === 'rejected');
  if (failed) {
    for (const stop of stops) stop();
    throw failed.reason;
  }
  return stops;
}

function providerOf(value: unknown): Provider {
  return value === 'apple' || value === 'email' ? value : 'google';
}

/** Starts the research core and moves to the workspace or the model setup. */
export async function startCore(ctx: SessionContext, stillWanted: () => boolean): Promise<void> {
  const { store } = ctx;
  const generation = store.getState().sessionGeneration;
  const current = () => stillWanted() && store.getState().sessionGeneration === generation;
  store.getState().setConn('connecting', 'starting');
  try {
    await commands.coreEnsureStarted();
    if (!current()) return;
    store.getState().setConn('connected', 'ready');
    store.getState().setPhase(store.getState().setupCompletedVersion ? 'shell' : 'setup');
  } catch (failure) {
    if (!current()) return;
    coreLost(ctx, 'failed', errorText(failure));
    store.getState().setPhase('sign-in');
  }
}

/**
 * Runs when the application root mounts. Answers the function that ends
 * every subscription; after it is called, late answers change nothing.
 */
export function startApp(ctx: SessionContext): () => void {
  const { store } = ctx;
  let removed = false;
  let stops: Unlisten[] = [];

  const run = async () => {
    try {
      const subscribed = await subscribeAll(ctx);
      if (removed) {
        for (const stop of subscribed) stop();
        return;
      }
      stops = subscribed;
      const generation = store.getState().sessionGeneration;
      const answer = await commands.bootstrap();
      if (removed || store.getState().sessionGeneration !== generation) return;

      const app = field(answer, 'app');
      setAppVersion(field(app, 'version'), field(app, 'build'));
      store.getState().setAppleAvailable(field(field(answer, 'auth_config'), 'apple') === true);
      if (field(field(field(answer, 'platform'), 'linux_install'), 'mode') === 'editable') {
        store.getState().setPhase('unpacked');
        return;
      }
      const stored = field(answer, 'account');
      if (typeof stored !== 'object' || stored === null) {
        store.getState().setPhase('sign-in');
        return;
      }
      const account = stored as Record<string, unknown>;
      const email = typeof account['email'] === 'string' ? account['email'] : '';
      store.getState().signIn(email, providerOf(account['provider']), Number.MAX_SAFE_INTEGER);
    } catch (failure) {
      if (removed) return;
      store.getState().setPhase('sign-in');
      store.getState().setError(`Host startup failed: ${errorText(failure)}`);
      return;
    }
    await startCore(ctx, () => !removed);
  };
  void run();

  return () => {
    removed = true;
    for (const stop of stops) stop();
    stops = [];
  };
}
