// What the update notice says and offers for an update state.
import { saysNoUpdateChannel, type UpdatePhase, type UpdateState } from '../../store/update-notice-store';

export interface NoticeView {
  title: string;
  detail: string;
  icon: 'download' | 'rotate-ccw';
  closable: boolean;
  /** Fraction downloaded, when a download's size is known. */
  progress: number | null;
  spinner: boolean;
  cancel: boolean;
  primary: 'update' | 'retry' | null;
}

type ShownPhase = Exclude<UpdatePhase, 'cancelled'>;

const BUSY: readonly ShownPhase[] = ['downloading', 'verifying', 'stopping', 'installing'];

/** "<version> (build <build>)" when the offer carries the installed version again. */
function offeredLabel(state: UpdateState, installed: string): string | null {
  if (!state.version) return null;
  if (state.version === installed && state.build !== null) return `${state.version} (build ${state.build})`;
  return state.version;
}

function texts(phase: ShownPhase, state: UpdateState, installed: string): [string, string] {
  switch (phase) {
    case 'idle':
    case 'checking':
      return ['Checking for updates', `Installed: ${installed}. Checking the latest release…`];
    case 'available':
      return [
        `Corvane ${offeredLabel(state, installed) ?? 'update'} is available`,
        `You have ${installed}. Update downloads the new version, then restarts Corvane.`,
      ];
    case 'downloading':
      return ['Downloading your update', 'You can keep working while it downloads. Corvane will restart when it’s ready.'];
    case 'verifying':
      return [
        'Preparing your update',
        'Verifying the download before installing. Your research and settings stay on this computer.',
      ];
    case 'stopping':
      return ['Preparing to restart', 'Finishing active work before the update installs.'];
    case 'installing':
      return ['Restarting Corvane', 'Your research and settings will be here when the app reopens.'];
    case 'upToDate': {
      const build = state.currentBuild !== 0 ? ` (build ${state.currentBuild})` : '';
      return ['You’re up to date', `You’re running Corvane ${installed}${build}.`];
    }
    case 'failed':
      return [
        'The update couldn’t finish',
        state.detail ?? 'Try checking again in a moment. You can keep using Corvane.',
      ];
  }
}

export function noticeView(state: UpdateState, appVersion: string): NoticeView {
  const phase: ShownPhase = state.phase === 'cancelled' ? 'idle' : state.phase;
  const installed = state.currentVersion.trim() !== '' ? state.currentVersion : appVersion;
  const [title, detail] = texts(phase, state, installed);
  const knownTotal = phase === 'downloading' && state.total !== null && state.total > 0;
  return {
    title,
    detail,
    icon: phase === 'failed' ? 'rotate-ccw' : 'download',
    closable: !BUSY.includes(phase),
    progress: knownTotal && state.total ? Math.min(1, state.downloaded / state.total) : null,
    spinner: (phase === 'downloading' && !knownTotal) || ['checking', 'verifying', 'stopping', 'installing'].includes(phase),
    cancel: phase === 'downloading' || phase === 'verifying' || phase === 'stopping',
    // A build without an update channel answers every check the same way: no retry.
    primary: phase === 'available' ? 'update' : phase === 'failed' && !saysNoUpdateChannel(state) ? 'retry' : null,
  };
}

/** How a progress fraction is announced: "37 percent". */
export const progressText = (fraction: number): string => `${Math.round(fraction * 100)} percent`;
