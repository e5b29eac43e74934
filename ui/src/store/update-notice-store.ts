import { createStore } from 'zustand/vanilla';
import { versionStore } from './version-store';

export type UpdatePhase =
  | 'idle'
  | 'checking'
  | 'available'
  | 'downloading'
  | 'verifying'
  | 'stopping'
  | 'installing'
  | 'upToDate'
  | 'failed'
  | 'cancelled';

/** The host's update record as the notice keeps it. */
export interface UpdateState {
  revision: number;
  phase: UpdatePhase;
  retiring: boolean;
  userInitiated: boolean;
  offerId: string | null;
  version: string | null;
  build: number | null;
  currentVersion: string;
  currentBuild: number;
  downloaded: number;
  total: number | null;
  notes: string;
  detail: string | null;
}

export interface UpdateNoticeState {
  state: UpdateState;
  visible: boolean;
}

export function initialUpdateState(): UpdateState {
  return {
    revision: 0,
    phase: 'idle',
    retiring: false,
    userInitiated: false,
    offerId: null,
    version: null,
    build: null,
    currentVersion: versionStore.getState().version,
    currentBuild: 0,
    downloaded: 0,
    total: null,
    notes: '',
    detail: null,
  };
}

/** The update notice. Its actions come with the workspace shell; core-loss reads `retiring`. */
export const updateNoticeStore = createStore<UpdateNoticeState>()(() => ({
  state: initialUpdateState(),
  visible: false,
}));

export function sessionRetiring(): boolean {
  return updateNoticeStore.getState().state.retiring;
}
