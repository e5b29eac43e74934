// The panel's fixed texts; those that depend on local speech come in pairs.

export const LEDE = 'Ask about the current screen, inspect research, or open a workspace. Research only; voice cannot place orders.';
export const CORE_STARTING = 'The local core is still starting. Your last request is kept here to copy or retry.';
export const LLM_KEY_MISSING = 'I need an LLM key in Settings to answer. I can still open your holdings and research from the app.';
// The watchdog has already stopped the turn, so the notice says so.
export const TURN_TIMED_OUT = 'That took too long, so it was stopped. Ask again or type in Chat.';
export const GOOGLE_DISCLOSURE = 'Microphone audio is sent to Google while voice mode is open. Closing the panel stops the stream.';
export const MICROPHONE_REFUSED = 'Microphone access is off. Typed voice still works.';
export const READ_ALOUD = 'Read replies aloud on this computer';
export const STOPPED_STATUS = 'Stopped. Your text is kept here.';
export const OTHER_TURN = 'The voice response belongs to another turn. No action was applied.';
export const TURN_FAILED = 'The voice turn could not finish. Your text is kept here to retry.';
export const VOICE_FAILED = 'Voice could not complete. Try again or type in Chat.';
export const SOURCE_REFUSED = 'This source could not be opened.';

/** Answers shown as the notice instead of a caption, compared exactly. */
export const NOTICE_ANSWERS: readonly string[] = [
  'I am not able to answer that. I am only your corvane. I can only answer your portfolio-based questions.',
  'I need a company name.',
];

export function localNote(localSpeech: boolean): string | null {
  return localSpeech
    ? 'Microphone and spoken replies run locally on Linux. Your spoken questions are sent to the configured model; replies use local speech.'
    : null;
}

export function keyMissingNote(localSpeech: boolean): string {
  return localSpeech
    ? "Corva Live couldn't start on your account. You can add your own Gemini Live key in Settings → Models. On-device recognition is still available."
    : "Corva Live couldn't start on your account. You can add your own Gemini Live key in Settings → Models. Until then, type your question below.";
}

export function liveSdkMissingNote(localSpeech: boolean): string {
  return localSpeech
    ? 'Gemini Live is not available in this build. Using on-device recognition.'
    : 'Gemini Live is not available in this build. Type your question below.';
}

export function liveUnavailableNote(localSpeech: boolean): string {
  return localSpeech ? 'Gemini Live could not connect. Using on-device recognition.' : 'Gemini Live could not connect. Type your question below.';
}

export interface NoticeInputs {
  readonly error: string | null;
  readonly connected: boolean;
  /** `key_set` of the model in the engine state is false. */
  readonly llmKeyMissing: boolean;
  readonly timedOut: boolean;
  readonly displayText: string | null;
  readonly transportNote: string | null;
}

/** The one notice shown, the first that applies. */
export function panelNotice(inputs: NoticeInputs): string | null {
  if (inputs.error !== null) return inputs.connected ? inputs.error : CORE_STARTING;
  if (inputs.llmKeyMissing) return LLM_KEY_MISSING;
  if (inputs.timedOut) return TURN_TIMED_OUT;
  if (inputs.displayText !== null && NOTICE_ANSWERS.includes(inputs.displayText)) return inputs.displayText;
  if (inputs.transportNote !== null && inputs.transportNote !== GOOGLE_DISCLOSURE) return inputs.transportNote;
  return null;
}
