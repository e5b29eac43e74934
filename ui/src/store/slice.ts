// What a store slice is: the fields a feature owns with their starting
// values, the fields it clears at sign-out, and its actions. The store
// (app-store.ts) joins every slice into one state and one persisted record.
import type { AppFields, AppState } from './state';

export interface SliceTools {
  /** Merges a patch into the whole state; a slice may patch another's fields where one action spans both. */
  put(patch: Partial<AppFields>): void;
  get(): AppState;
}

export interface Slice<Fields extends object, Actions extends object> {
  initial: Readonly<Fields>;
  /** The slice's part of the signed-out state; fields left out keep their value across accounts. */
  signedOut?(state: AppFields): Partial<Fields>;
  actions(tools: SliceTools): Actions;
}

export function defineSlice<Fields extends object, Actions extends object>(
  slice: Slice<Fields, Actions>,
): Slice<Fields, Actions> {
  return slice;
}

/** An action that stores its argument in one field. */
export function setter<K extends keyof AppFields>(tools: SliceTools, key: K): (value: AppFields[K]) => void {
  return (value) => tools.put({ [key]: value } as Partial<AppFields>);
}
