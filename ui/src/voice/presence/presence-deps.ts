import type { QueryClient } from '@tanstack/react-query';
import { commands } from '../../bridge/commands';
import { nextRequestId } from '../../bridge/request-id';
import { voiceOps } from '../../ops/voice-ops';
import { readDossierFresh } from '../../research/queries';
import type { AppStore } from '../../store/app-store';
import { versionStore } from '../../store/version-store';
import { bindWorkspaceSlot } from '../../store/workspace-slot';
import { executeVoiceAction } from '../actions/execute-action';
import type { ClientActionCall } from '../actions/validate-action';
import { contextualStrings } from '../capture/contextual-strings';
import { MicrophoneCapture } from '../capture/microphone';
import { buildContextSnapshot, type ContextSnapshot } from '../context/context-snapshot';
import { cachedHoldings, ContextChangedError, gatherContextInputs, screenIdentity } from '../context/gather-context';
import type { PresenceDeps } from './presence-controller';
import { voiceLocale } from './turn-flow';

// The voice panel's ties to the host, the core, the store and the query cache.

export const VOICE_DRAFT_KEY = 'voice:draft';
export const ACCOUNT_CHANGED = 'The account changed. No action was applied.';
export const SCREEN_CHANGED = 'The screen changed while checking voice context. Ask again.';
export const ACTION_NOT_PERMITTED = 'That action is not permitted.';

/** Runs a checked client action; `current` says whether the work is still wanted. */
export type ActionExecutor = (call: ClientActionCall, current: () => boolean) => Promise<string>;

/**
 * The snapshot of what the user is looking at. With `refresh`, the open
 * dossier is read past the cache first; the screen must not change while the
 * snapshot is computed.
 */
export async function takeSnapshot(store: AppStore, client: QueryClient, refresh: boolean): Promise<ContextSnapshot> {
  const start = store.getState();
  if (refresh && start.researchOpenSubject !== null && start.conn === 'connected') {
    await readDossierFresh(client, start.researchOpenSubject).catch(() => undefined);
    if (store.getState().sessionGeneration !== start.sessionGeneration) throw new ContextChangedError(ACCOUNT_CHANGED);
  }
  const before = store.getState();
  const identity = screenIdentity(before);
  const snapshot = await buildContextSnapshot(gatherContextInputs(before, client, versionStore.getState().version, new Date()));
  if (screenIdentity(store.getState()) !== identity) throw new ContextChangedError(SCREEN_CHANGED);
  return snapshot;
}

export function presenceDeps(store: AppStore, client: QueryClient, execute?: ActionExecutor): PresenceDeps {
  const draft = bindWorkspaceSlot<string>(store, VOICE_DRAFT_KEY, '');
  return {
    host: {
      bootstrap: () => commands.bootstrap(),
      voiceLivePrepare: () => commands.voiceLivePrepare(),
      secretStatus: (scope, names) => commands.secretStatus(scope, names),
      speechSpeak: (text) => commands.speechSpeak(text),
      speechStop: () => commands.speechStop(),
      speechTranscribe: (pcm, strings) => commands.speechTranscribe(pcm, strings),
      cancelCoreRequest: (requestId) => commands.cancelCoreRequest(requestId),
      openExternal: (url) => commands.openExternal(url),
    },
    voice: voiceOps,
    connected: () => store.getState().conn === 'connected',
    micDeviceId: () => store.getState().micDeviceId,
    snapshot: (refresh) => takeSnapshot(store, client, refresh),
    contextualStrings: () => contextualStrings(cachedHoldings(client)),
    openMicrophone: (deviceId, handlers, signal) => MicrophoneCapture.open(deviceId, handlers, signal),
    execute: execute ?? ((call, current) => executeVoiceAction(call, { store, queryClient: client, current })),
    readDraft: () => draft.read(),
    writeDraft: (text) => draft.write(text),
    nextRequestId,
    newTurnId: () => crypto.randomUUID(),
    locale: voiceLocale,
    now: () => new Date(),
  };
}
