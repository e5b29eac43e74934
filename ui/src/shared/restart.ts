// Restarting the research core from the shell. A failed restart names its
// reason in the launch-error banner and leaves the engine "disconnected", so
// the restart buttons are offered again.
import { commands } from '../bridge/commands';
import { errorText } from '../bridge/error-text';
import { cancelAll } from '../core/client';
import type { AppStore } from '../store/app-store';

export async function restartEngine(store: AppStore, options: { cancelInFlight: boolean }): Promise<void> {
  if (options.cancelInFlight) cancelAll();
  store.getState().setConn('connecting', 'starting');
  try {
    await commands.coreRestart();
  } catch (failure) {
    store.getState().setConn('disconnected', 'failed');
    store.getState().setLaunchError(errorText(failure));
  }
}
