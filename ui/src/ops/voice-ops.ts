// Wrappers of the seven voice operations, and the one message each failure becomes.
import type { z } from 'zod';
import { BridgeError } from '../core/bridge-error';
import { UnreadableAnswerError } from '../core/decode';
import { answer } from './request';
import {
  VoiceContextAnswer,
  VoiceLiveAnswer,
  VoiceOk,
  VoiceSessionAnswer,
  VoiceTurnAnswer,
} from './schemas/voice';

export interface VoiceTurnRequest {
  sessionId: string;
  turnId: string;
  transcript: string;
  contextRevision: string;
  clientContext: unknown;
  locale: string;
  /** The turn's own request id, so that it can be cancelled. */
  requestId: number;
}

export type ReceiptStatus = 'executed' | 'confirmed' | 'denied' | 'stale' | 'duplicate';

export interface VoiceReceipt {
  call_id: string;
  action_id: string;
  status: ReceiptStatus;
  summary: string;
  timestamp: string;
}

export interface LiveFrame {
  session_id: string;
  /** Base64 of the PCM bytes; the empty text for none. */
  pcm: string;
  sample_rate: 16000;
  channels: 1;
  end: boolean;
}

export const voiceOps = {
  sessionCreate: () => answer('voice.sessionCreate', VoiceSessionAnswer, { body: {} }),
  context: (snapshot: unknown) => answer('voice.context', VoiceContextAnswer, { body: { snapshot } }),
  turn: (request: VoiceTurnRequest) =>
    answer('voice.turn', VoiceTurnAnswer, {
      body: {
        session_id: request.sessionId,
        turn_id: request.turnId,
        transcript: request.transcript,
        context_revision: request.contextRevision,
        client_context: request.clientContext,
        locale: request.locale,
      },
      requestId: request.requestId,
    }),
  abort: (sessionId: string, turnId: string) =>
    answer('voice.abort', VoiceOk, { body: { session_id: sessionId, turn_id: turnId } }),
  sessionEnd: (sessionId: string) => answer('voice.sessionEnd', VoiceOk, { body: { session_id: sessionId } }),
  actionReceipt: (sessionId: string, receipt: VoiceReceipt) =>
    answer('voice.actionReceipt', VoiceOk, { body: { session_id: sessionId, receipt } }),
  live: (frame: LiveFrame) => answer('voice.live', VoiceLiveAnswer, { body: frame }),
};

export const VOICE_ANSWER_SCHEMAS: Readonly<Record<string, readonly z.ZodType[]>> = {
  'voice.sessionCreate': [VoiceSessionAnswer],
  'voice.context': [VoiceContextAnswer],
  'voice.turn': [VoiceTurnAnswer],
  'voice.abort': [VoiceOk],
  'voice.sessionEnd': [VoiceOk],
  'voice.actionReceipt': [VoiceOk],
  'voice.live': [VoiceLiveAnswer],
};

export const VOICE_UNVERIFIED = 'The voice response could not be verified. No action was applied.';

/** The one message a failed voice call shows. */
export function voiceErrorText(error: unknown): string {
  if (error instanceof UnreadableAnswerError) return VOICE_UNVERIFIED;
  if (error instanceof BridgeError) {
    if (error.kind === 'decoding') return VOICE_UNVERIFIED;
    if (error.kind === 'busy') return 'The core is busy. Ask again in a moment.';
    switch (error.status) {
      case 404: return 'Voice mode is turned off.';
      case 403: return 'This voice session expired. Close and reopen the panel.';
      case 409: return 'That turn was already handled. Ask again.';
      case 429: return 'The voice session reached its usage ceiling. Try again later, or type in Chat.';
      default: break;
    }
  }
  return 'The voice request could not be completed. Your text is kept here to retry.';
}
