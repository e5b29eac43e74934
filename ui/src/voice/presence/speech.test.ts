import { describe, expect, it } from 'vitest';
import { nextPulse, shouldSpeak, speechText, type SpeakFacts } from './speech';

const facts = (set: Partial<SpeakFacts>): SpeakFacts => ({ ok: true, localSpeech: true, speechText: 'Hello', readAloud: false, fromSpeech: true, ...set });

describe('spoken replies', () => {
  it.each<[Partial<SpeakFacts>, boolean]>([
    [{}, true],
    [{ fromSpeech: false }, false],
    [{ fromSpeech: false, readAloud: true }, true],
    [{ ok: false }, false],
    [{ localSpeech: false }, false],
    [{ speechText: '' }, false],
  ])('%o speaks: %s', (set, speaks) => {
    expect(shouldSpeak(facts(set))).toBe(speaks);
  });

  it('cuts the text to 4,000 scalar values without splitting a pair', () => {
    expect(speechText('\u{1F600}'.repeat(4_001))).toBe('\u{1F600}'.repeat(4_000));
    expect(speechText('a\uDC00')).toBe('a\uFFFD');
  });

  it.each<[string, number, number]>([
    ['end', 1, 0],
    ['start', 0.35, 1],
    ['word', 0, 1],
    ['word', 0.49, 1],
    ['word', 1, 0.35],
    ['word', 0.5, 0.35],
  ])('"%s" at pulse %d gives %d', (event, pulse, next) => {
    expect(nextPulse(event, pulse)).toBe(next);
  });
});
