import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';

export interface AppVersion {
  version: string;
  build: number;
}

/** The running application's version, "…" until the host has told it. */
export const versionStore = createStore<AppVersion>()(() => ({ version: '…', build: 0 }));

/** Takes a version only when it is a non-blank text; the build defaults to 0. */
export function setAppVersion(version: unknown, build?: unknown): void {
  if (typeof version !== 'string' || version.trim() === '') return;
  versionStore.setState({ version, build: typeof build === 'number' && Number.isFinite(build) ? build : 0 });
}

export function useAppVersion(): AppVersion {
  return useStore(versionStore);
}
