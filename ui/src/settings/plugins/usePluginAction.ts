// The plugins pane's action runner: one plugin busy at a time, its error
// kept, and the plugin list marked stale whatever happened.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { errorText } from '../../bridge/error-text';
import { PLUGINS_LIST_KEY } from '../../queries/keys';

export interface PluginAction {
  busyId: string | null;
  error: string | null;
  clearError: () => void;
  /** Shows a failure that ran outside the runner, such as a refused link. */
  report: (failure: unknown) => void;
  /** Answers whether the work succeeded. */
  run: (id: string, work: () => Promise<unknown>) => Promise<boolean>;
}

export function usePluginAction(): PluginAction {
  const client = useQueryClient();
  const [busyId, setBusyId] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const run = async (id: string, work: () => Promise<unknown>) => {
    setBusyId(id);
    setError(null);
    let ok = true;
    try {
      await work();
    } catch (failure) {
      ok = false;
      setError(errorText(failure));
    }
    setBusyId(null);
    void client.invalidateQueries({ queryKey: PLUGINS_LIST_KEY });
    return ok;
  };
  return { busyId, error, clearError: () => setError(null), report: (failure) => setError(errorText(failure)), run };
}
