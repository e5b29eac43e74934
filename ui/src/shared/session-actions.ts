// What ends or stops the signed-in session's work, wherever it is asked for:
// the start-up's host events, the update notice, the account menu and the
// account pane.
import type { QueryClient } from '@tanstack/react-query';
import { commands } from '../bridge/commands';
import { errorText } from '../bridge/error-text';
import { cancelAll } from '../core/client';
import type { AppStore } from '../store/app-store';

export interface SessionContext {
  store: AppStore;
  queryClient: QueryClient;
}

/** Cancels every in-flight core request, retires the research run and cancels running queries. */
export function stopWork({ store, queryClient }: SessionContext): void {
  cancelAll();
  store.getState().retireRun();
  void queryClient.cancelQueries();
}

// When an update install retires the running session, its work stops as it
// does when the core goes away: in-flight requests are cancelled, the
// research run slot is retired (so a run loop sends no further turn into the
// retiring session), running queries are cancelled, and voice closes.
export function retireSession(ctx: SessionContext): void {
  stopWork(ctx);
  ctx.store.getState().setVoiceOpen(false);
}

/** The sign-out action of the account menu and the account pane. */
export async function signOutAction(ctx: SessionContext): Promise<void> {
  const { store, queryClient } = ctx;
  if (store.getState().signingOut) return;
  store.getState().setSigningOut(true);
  try {
    cancelAll();
    void queryClient.cancelQueries();
    queryClient.clear();
    store.getState().signOut();
    await commands.signOut();
  } catch (failure) {
    store.getState().setError(errorText(failure));
  } finally {
    store.getState().setSigningOut(false);
  }
}
