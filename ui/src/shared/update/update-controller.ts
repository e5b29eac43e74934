// Follows the host's update state for the page: which states are accepted,
// when the notice shows, and the check, install, cancel and close actions.
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import {
  initialUpdateState,
  saysNoUpdateChannel,
  updateNoticeStore,
  type UpdatePhase,
  type UpdateState,
} from '../../store/update-notice-store';
import { setAppVersion } from '../../store/version-store';

export const UNREACHABLE_DETAIL = 'The update service could not be reached.';

const PHASES: readonly UpdatePhase[] = [
  'idle',
  'checking',
  'available',
  'downloading',
  'verifying',
  'stopping',
  'installing',
  'upToDate',
  'failed',
  'cancelled',
];
const ALWAYS_SHOWN: readonly UpdatePhase[] = ['available', 'downloading', 'verifying', 'stopping', 'installing'];
const SHOWN_WHEN_ASKED: readonly UpdatePhase[] = ['checking', 'failed', 'upToDate'];
/** Phases a check must not paint over with "checking". */
const BUSY_INSTALLING: readonly UpdatePhase[] = ['downloading', 'verifying', 'stopping', 'installing'];

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const str = (value: unknown, fallback: string | null): string | null => (typeof value === 'string' ? value : fallback);
const num = (value: unknown, fallback: number | null): number | null =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

/** Reads a host payload over the shown state; undefined when it names no known phase. */
export function readUpdateState(value: unknown, over: UpdateState): UpdateState | undefined {
  if (!isRecord(value)) return undefined;
  const phase = value['phase'];
  if (typeof phase !== 'string' || !(PHASES as readonly string[]).includes(phase)) return undefined;
  return {
    revision: num(value['revision'], over.revision) ?? over.revision,
    phase: phase as UpdatePhase,
    retiring: value['retiring'] === true,
    userInitiated: value['userInitiated'] === true,
    offerId: str(value['offerId'], null),
    version: str(value['version'], null),
    build: num(value['build'], null),
    notes: str(value['notes'], '') ?? '',
    currentVersion: str(value['currentVersion'], over.currentVersion) ?? over.currentVersion,
    currentBuild: num(value['currentBuild'], over.currentBuild) ?? over.currentBuild,
    downloaded: num(value['downloaded'], 0) ?? 0,
    total: num(value['total'], null),
    detail: str(value['detail'], null),
  };
}

export interface UpdateHooks {
  /** Runs when a state says the running session retires for an install. */
  onRetiring(): void;
}

export interface UpdateController {
  accept(payload: unknown): void;
  check(userInitiated: boolean): Promise<void>;
  install(): Promise<void>;
  cancel(): Promise<void>;
  close(): void;
}

export function createUpdateController(hooks: UpdateHooks, store = updateNoticeStore): UpdateController {
  // Page-wide flags.
  let asked = false;
  let installRequested = false;
  let dismissedRevision: number | null = null;
  let inFlight: Promise<void> | null = null;

  const current = () => store.getState().state;

  const close = () => {
    asked = false;
    installRequested = false;
    dismissedRevision = current().revision;
    store.setState({ visible: false });
  };

  const accept = (payload: unknown) => {
    const next = readUpdateState(payload, current());
    if (!next || next.revision < current().revision) return;
    setAppVersion(next.currentVersion, next.currentBuild);
    if (saysNoUpdateChannel(next)) store.setState({ noChannel: true });
    // A cancelled download closes the notice as its close button does; the
    // install flag would otherwise keep it open over an idle state.
    if (next.phase === 'cancelled') {
      store.setState({ state: next });
      close();
    } else {
      const visible =
        next.revision !== dismissedRevision &&
        (ALWAYS_SHOWN.includes(next.phase) ||
          (SHOWN_WHEN_ASKED.includes(next.phase) && asked) ||
          installRequested ||
          next.userInitiated);
      store.setState({ state: next, visible });
    }
    if (next.retiring) hooks.onRetiring();
  };

  const acceptFailure = (detail: string) => accept({ ...current(), phase: 'failed', detail });

  const check = (userInitiated: boolean): Promise<void> => {
    if (userInitiated) {
      asked = true;
      dismissedRevision = null;
      store.setState({ visible: true });
    }
    if (inFlight) return inFlight;
    if (!BUSY_INSTALLING.includes(current().phase)) {
      store.setState({ state: { ...current(), phase: 'checking', detail: null } });
    }
    inFlight = commands
      .updateCheck(userInitiated)
      .then(accept, () => acceptFailure(UNREACHABLE_DETAIL))
      .finally(() => {
        inFlight = null;
      });
    return inFlight;
  };

  const install = async () => {
    const { phase, offerId } = current();
    if (phase !== 'available' || !offerId) return;
    installRequested = true;
    store.setState({ state: { ...current(), phase: 'downloading', downloaded: 0, total: null }, visible: true });
    try {
      accept(await commands.updateInstall(offerId));
    } catch (failure) {
      acceptFailure(errorText(failure));
    }
  };

  const cancel = async () => {
    const { offerId } = current();
    if (!offerId) return;
    try {
      accept(await commands.updateCancel(offerId));
    } catch {
      try {
        accept(await commands.updateStatus());
      } catch {
        // Nothing more to do: the next state event shows where the update is.
      }
    }
  };

  return { accept, check, install, cancel, close };
}

/** Puts the notice back to its start; for tests and a fresh page. */
export function resetUpdateNotice(store = updateNoticeStore): void {
  store.setState({ state: initialUpdateState(), visible: false, noChannel: false });
}
