import { cutScalars, wellFormed } from '../text';

// Spoken replies: when a turn's answer is spoken, what is sent, and the pulse
// that the host's speech events drive.

export const MAX_SPEECH_TEXT = 4_000;

export interface SpeakFacts {
  readonly ok: boolean;
  readonly localSpeech: boolean;
  readonly speechText: string;
  readonly readAloud: boolean;
  readonly fromSpeech: boolean;
}

export function shouldSpeak(facts: SpeakFacts): boolean {
  return facts.ok && facts.localSpeech && facts.speechText !== '' && (facts.readAloud || facts.fromSpeech);
}

/** The text sent to the host: well formed, at most 4,000 scalar values. */
export function speechText(text: string): string {
  return cutScalars(wellFormed(text), MAX_SPEECH_TEXT);
}

/** The pulse after one host speech event. */
export function nextPulse(event: string, pulse: number): number {
  if (event === 'end') return 0;
  if (event === 'start' || pulse < 0.5) return 1;
  return 0.35;
}
