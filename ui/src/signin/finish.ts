// The end of every successful sign-in: read the saved account back from the
// host, record it, and start the research core.
import { commands } from '../bridge/commands';
import { errorText } from '../bridge/error-text';
import type { AppStore, Provider } from '../store/app-store';
import { NOT_SAVED_TEXT } from './texts';

export type SignInHost = Pick<typeof commands, 'bootstrap' | 'coreEnsureStarted'>;

const field = (value: unknown, key: string): unknown =>
  typeof value === 'object' && value !== null ? (value as Record<string, unknown>)[key] : undefined;

/**
 * Starts the core after a sign-in (and for "Retry core startup"). A sign-out
 * while the core starts wins: the answer is then dropped.
 */
export async function startCoreAfterSignIn(store: AppStore, host: SignInHost, onStarting: () => void = () => undefined) {
  const generation = store.getState().sessionGeneration;
  onStarting();
  store.getState().setConn('connecting', 'starting');
  try {
    await host.coreEnsureStarted();
    if (store.getState().sessionGeneration !== generation) return;
    const state = store.getState();
    state.setConn('connected', 'ready');
    state.setError(null);
    state.setPhase(state.setupCompletedVersion ? 'shell' : 'setup');
  } catch (failure) {
    if (store.getState().sessionGeneration !== generation) return;
    store.getState().setConn('disconnected', 'failed');
    store.getState().setLaunchError(errorText(failure));
  }
}

/**
 * Records the account the host saved and starts the core. Stops without
 * effect when `current` says the attempt went stale while the host answered.
 */
export async function finishSignIn(
  store: AppStore,
  host: SignInHost,
  provider: Provider,
  current: () => boolean,
  onStarting?: () => void,
): Promise<void> {
  const answer = await host.bootstrap();
  if (!current()) return;
  const account = field(answer, 'account');
  if (typeof account !== 'object' || account === null) throw new Error(NOT_SAVED_TEXT);
  const email = field(account, 'email');
  const saved = field(account, 'provider');
  store
    .getState()
    .signIn(typeof email === 'string' ? email : '', saved === 'apple' || saved === 'email' ? saved : provider, Number.MAX_SAFE_INTEGER);
  await startCoreAfterSignIn(store, host, onStarting);
}
