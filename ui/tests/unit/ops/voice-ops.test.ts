import { describe, expect, it } from 'vitest';
import { BridgeError } from '../../../src/core/bridge-error';
import { decodeAnswer, UnreadableAnswerError } from '../../../src/core/decode';
import { VOICE_UNVERIFIED, voiceErrorText } from '../../../src/ops/voice-ops';
import { VoiceLiveAnswer, VoiceSessionAnswer, VoiceTurnAnswer } from '../../../src/ops/schemas/voice';

const turn = {
  ok: true,
  turn_id: 't-1',
  display_text: 'TCS moved 1.8%.',
  speech_text: 'TCS moved one point eight percent.',
  exit_reason: 'answered',
  policy: { research_only: true, transaction_capability: false },
  extra: 'kept',
};

describe('the voice turn answer', () => {
  it('is research-only or refused, keeps extra fields and defaults its lists', () => {
    const read = decodeAnswer('voice.turn', VoiceTurnAnswer, turn);
    expect(read).toMatchObject({ warnings: [], citations: [], data_points: [], client_actions: [], extra: 'kept' });
    const refused: [string, unknown][] = [
      ['research_only false', { ...turn, policy: { research_only: false, transaction_capability: false } }],
      ['research_only "true"', { ...turn, policy: { research_only: 'true', transaction_capability: false } }],
      ['transaction capable', { ...turn, policy: { research_only: true, transaction_capability: true } }],
      ['no policy', { ...turn, policy: undefined }],
      ['no turn id', { ...turn, turn_id: undefined }],
      ['an action without a call id', { ...turn, client_actions: [{ action_id: 'app_navigate', call_id: '', context_revision: 'r', arguments: {}, risk_class: 'low', requires_confirmation: false }] }],
    ];
    for (const [name, body] of refused) {
      expect(() => decodeAnswer('voice.turn', VoiceTurnAnswer, body), name).toThrow(UnreadableAnswerError);
    }
  });

  it('reads an unreadable transport or event list as none', () => {
    expect(decodeAnswer('voice.sessionCreate', VoiceSessionAnswer, { ok: true, session_id: 's', transport: 7 }).transport).toBeNull();
    expect(() => decodeAnswer('voice.sessionCreate', VoiceSessionAnswer, { ok: false, session_id: 's' })).toThrow();
    expect(decodeAnswer('voice.live', VoiceLiveAnswer, { ok: true, events: 'x' }).events).toEqual([]);
  });
});

describe('voice failures', () => {
  it('become one message each', () => {
    const cases: [unknown, string][] = [
      [new BridgeError('bad_status', 'not found', 404), 'Voice mode is turned off.'],
      [new BridgeError('bad_status', 'forbidden', 403), 'This voice session expired. Close and reopen the panel.'],
      [new BridgeError('bad_status', 'conflict', 409), 'That turn was already handled. Ask again.'],
      [new BridgeError('bad_status', 'too many', 429), 'The voice session reached its usage ceiling. Try again later, or type in Chat.'],
      [new BridgeError('busy', 'busy', null), 'The core is busy. Ask again in a moment.'],
      [new BridgeError('decoding', 'bad JSON', null), VOICE_UNVERIFIED],
      [new UnreadableAnswerError('voice.turn: policy'), VOICE_UNVERIFIED],
      [new BridgeError('transport', 'reset', null), 'The voice request could not be completed. Your text is kept here to retry.'],
      [new Error('anything'), 'The voice request could not be completed. Your text is kept here to retry.'],
    ];
    for (const [error, text] of cases) expect(voiceErrorText(error)).toBe(text);
  });
});
