import { useCallback } from 'react';
import { appStore, useAppStore, type AppStore } from './app-store';

export type SlotUpdate<T> = T | ((current: T) => T);

export interface WorkspaceSlot<T> {
  read(): T;
  write(update: SlotUpdate<T>): void;
}

/**
 * A screen's per-session view state under its own key. The writer is bound to
 * the session generation it was made in and does nothing after a sign-out.
 */
export function bindWorkspaceSlot<T>(store: AppStore, key: string, fallback: T): WorkspaceSlot<T> {
  const boundGeneration = store.getState().sessionGeneration;
  const read = (): T => {
    const workspace = store.getState().workspace;
    return key in workspace ? (workspace[key] as T) : fallback;
  };
  return {
    read,
    write: (update) => {
      if (store.getState().sessionGeneration !== boundGeneration) return;
      const next = typeof update === 'function' ? (update as (current: T) => T)(read()) : update;
      store.getState().setWorkspace(key, next);
    },
  };
}

export function useWorkspaceSlot<T>(key: string, fallback: T): [T, (update: SlotUpdate<T>) => void] {
  const generation = useAppStore((state) => state.sessionGeneration);
  const value = useAppStore((state) => (key in state.workspace ? (state.workspace[key] as T) : fallback));
  const write = useCallback(
    (update: SlotUpdate<T>) => {
      // Bound to the generation this render saw: a screen left over from before a sign-out writes nothing.
      if (appStore.getState().sessionGeneration !== generation) return;
      bindWorkspaceSlot(appStore, key, fallback).write(update);
    },
    [key, generation, fallback],
  );
  return [value, write];
}
