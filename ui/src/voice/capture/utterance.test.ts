import { describe, expect, it } from 'vitest';
import { END_SILENCE_SAMPLES, MAX_UTTERANCE_SAMPLES, PRE_ROLL_SAMPLES, UtteranceDetector } from './utterance';

const LOUD = 1_000; // RMS 0.0305, over the 0.008 threshold
const QUIET = 100; // RMS 0.0031, under it
const chunk = (value: number, length = 400) => new Int16Array(length).fill(value);

/** Feeds chunks and returns the index of the one that completed the utterance, else -1. */
function feed(detector: UtteranceDetector, chunks: Int16Array[]): number {
  return chunks.findIndex((c) => detector.push(c));
}
const repeat = (value: number, count: number, length = 400) => Array.from({ length: count }, () => chunk(value, length));

describe('the utterance detector', () => {
  it('hears nothing in 20 s of quiet and keeps only the pre-roll', () => {
    const detector = new UtteranceDetector();
    expect(feed(detector, repeat(QUIET, 469, 683))).toBe(-1); // 320,327 samples, about 20 s
    expect(detector.heardSpeech).toBe(false);
    expect(detector.keptSamples).toBeLessThanOrEqual(PRE_ROLL_SAMPLES);
    expect(detector.result()).toHaveLength(0);
  });

  it('keeps one utterance over a 1.1 s pause and ends it after 1.2 s', () => {
    const detector = new UtteranceDetector();
    expect(feed(detector, repeat(LOUD, 10))).toBe(-1);
    expect(feed(detector, repeat(0, 44))).toBe(-1); // 17,600 samples = 1.1 s
    expect(feed(detector, repeat(LOUD, 10))).toBe(-1);
    expect(feed(detector, repeat(0, 48))).toBe(47); // the 48th chunk reaches 19,200
    expect(detector.result()).toHaveLength((10 + 44 + 10 + 48) * 400);
    expect(END_SILENCE_SAMPLES).toBe(48 * 400);
  });

  it('keeps at most 4,800 quiet samples before speech, in whole chunks', () => {
    const detector = new UtteranceDetector();
    feed(detector, repeat(QUIET, 47, 683)); // about 2 s of noise
    feed(detector, repeat(LOUD, 5, 683));
    feed(detector, repeat(0, 29, 683));
    const samples = detector.result();
    const firstLoud = samples.indexOf(LOUD);
    expect(firstLoud).toBeGreaterThan(0);
    expect(firstLoud).toBeLessThanOrEqual(PRE_ROLL_SAMPLES);
    expect(firstLoud % 683).toBe(0);
  });

  it('keeps a single oversized chunk before speech', () => {
    const detector = new UtteranceDetector();
    detector.push(chunk(QUIET, 6_000));
    expect(detector.keptSamples).toBe(6_000);
  });

  it('cuts continuous speech at 960,000 samples', () => {
    const detector = new UtteranceDetector();
    const at = feed(detector, repeat(LOUD, 1_500, 683));
    expect(at).toBe(Math.ceil(MAX_UTTERANCE_SAMPLES / 683) - 1);
    const samples = detector.result();
    expect(samples).toHaveLength(MAX_UTTERANCE_SAMPLES);
    expect(samples[MAX_UTTERANCE_SAMPLES - 1]).toBe(LOUD);
  });
});
