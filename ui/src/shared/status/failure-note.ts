// The status popover's failure note: the last error a research run reported.
// Only a run whose error changed writes it; sign-out clears it.
import { useSyncExternalStore } from 'react';
import { appStore } from '../../store/app-store';

let note: string | null = null;
let generation = appStore.getState().sessionGeneration;
const listeners = new Set<() => void>();

function notify(): void {
  for (const listener of [...listeners]) listener();
}

export function setFailureNote(text: string | null): void {
  generation = appStore.getState().sessionGeneration;
  if (note === text) return;
  note = text;
  notify();
}

export function failureNote(): string | null {
  return generation === appStore.getState().sessionGeneration ? note : null;
}

appStore.subscribe((state, previous) => {
  if (state.sessionGeneration !== previous.sessionGeneration && note !== null) {
    note = null;
    notify();
  }
});

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

export function useFailureNote(): string | null {
  return useSyncExternalStore(subscribe, failureNote);
}
