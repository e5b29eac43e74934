// A voice panel controller over scripted host, core and microphone calls,
// with a log of what reached them in order.
import type { VoiceClientAction, VoiceSessionAnswer, VoiceTurnAnswer } from '../../src/ops/schemas/voice';
import type { LiveFrame, VoiceReceipt, VoiceTurnRequest } from '../../src/ops/voice-ops';
import { CaptureError, MIC_REFUSED_TEXT } from '../../src/voice/capture/microphone';
import type { LiveAnswer } from '../../src/voice/capture/live-client';
import type { ContextSnapshot } from '../../src/voice/context/context-snapshot';
import { PresenceController, type MicrophoneHandlers, type PresenceDeps } from '../../src/voice/presence/presence-controller';

export const REVISION = 'sha256:abc';

export const answerFor = (request: VoiceTurnRequest, extra: Partial<VoiceTurnAnswer> = {}): VoiceTurnAnswer =>
  ({
    ok: true,
    turn_id: request.turnId,
    display_text: 'TCS rose 2%.',
    speech_text: 'TCS rose two percent.',
    exit_reason: 'answered',
    warnings: [],
    citations: [],
    data_points: [],
    client_actions: [],
    policy: { research_only: true, transaction_capability: false },
    ...extra,
  }) as VoiceTurnAnswer;

export const action = (action_id: string, call_id: string, args: Record<string, unknown> = {}): VoiceClientAction =>
  ({ action_id, call_id, context_revision: REVISION, arguments: args, risk_class: 'x', requires_confirmation: false }) as VoiceClientAction;

export interface RigOptions {
  localSpeech?: boolean;
  transport?: VoiceSessionAnswer['transport'];
  turn?: (request: VoiceTurnRequest) => Promise<VoiceTurnAnswer>;
  microphone?: (handlers: MicrophoneHandlers) => Promise<{ stop(): void }>;
  live?: (frame: LiveFrame) => Promise<LiveAnswer>;
  speak?: () => Promise<unknown>;
  /** Session creations that fail before one succeeds. */
  failedSessions?: number;
}

export function rig(options: RigOptions = {}) {
  const log: string[] = [];
  const receipts: VoiceReceipt[] = [];
  const frames: LiveFrame[] = [];
  const executed: string[] = [];
  let draft = '';
  let ids = 0;
  let turns = 0;
  let failures = 0;
  const deps: PresenceDeps = {
    host: {
      bootstrap: async () => (log.push('bootstrap'), { local_speech: options.localSpeech ?? true }),
      voiceLivePrepare: async () => log.push('voice_live_prepare'),
      secretStatus: async () => (log.push('secret_status'), null),
      speechSpeak: (text) => (log.push(`speech_speak ${text}`), options.speak ? options.speak() : Promise.resolve(null)),
      speechStop: async () => log.push('speech_stop'),
      speechTranscribe: async () => (log.push('speech_transcribe'), ''),
      cancelCoreRequest: async (id) => log.push(`cancel_core_request ${id}`),
      openExternal: async () => undefined,
    },
    voice: {
      sessionCreate: async () => {
        log.push('voice.sessionCreate');
        if ((failures += 1) <= (options.failedSessions ?? 0)) throw new Error('The core is still starting.');
        return { ok: true, session_id: 's-1', transport: options.transport ?? null } as VoiceSessionAnswer;
      },
      context: async () => log.push('voice.context'),
      turn: (request) => (log.push(`voice.turn ${request.transcript}`), (options.turn ?? (async (r) => answerFor(r)))(request)),
      abort: async (session, turn) => log.push(`voice.abort ${session} ${turn}`),
      sessionEnd: async (session) => log.push(`voice.sessionEnd ${session}`),
      actionReceipt: async (_session, receipt) => void receipts.push(receipt),
      live: (frame) => (frames.push(frame), options.live ? options.live(frame) : Promise.resolve({ ok: true, events: [] })),
    },
    connected: () => true,
    micDeviceId: () => null,
    snapshot: async () => ({ context_revision: REVISION }) as ContextSnapshot,
    contextualStrings: () => [],
    openMicrophone: (_device, handlers) => {
      log.push('microphone');
      return options.microphone ? options.microphone(handlers) : Promise.reject(new CaptureError('refused', MIC_REFUSED_TEXT));
    },
    execute: async (call) => (executed.push(call.action_id), `Ran ${call.action_id}.`),
    readDraft: () => draft,
    writeDraft: (text) => void (draft = text),
    nextRequestId: () => 500 + ++ids,
    newTurnId: () => `turn-${++turns}`,
    locale: () => 'en-US',
    now: () => new Date(0),
  };
  const controller = new PresenceController(deps);
  return {
    controller,
    log,
    receipts,
    frames,
    executed,
    get draft() {
      return draft;
    },
    set draft(text: string) {
      draft = text;
    },
    captions: () => controller.getView().captions.map((c) => `${c.mine ? 'You' : 'Corvane'}: ${c.text}`),
  };
}

