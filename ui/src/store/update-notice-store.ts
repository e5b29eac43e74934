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
  /** The host said this build has no update channel; it stays so for the page. */
  noChannel: boolean;
}

/** What a check answers on a build that cannot update itself (a development build). */
export const NO_UPDATE_CHANNEL_DETAIL = 'This development or unsupported package has no automatic update channel.';

/** Whether a state is the answer of a build without an update channel. */
export const saysNoUpdateChannel = (state: UpdateState): boolean =>
  state.phase === 'failed' && state.detail === NO_UPDATE_CHANNEL_DETAIL;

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
  noChannel: false,
}));

export function sessionRetiring(): boolean {
  return updateNoticeStore.getState().state.retiring;
}
