// Voice work per microphone block and per turn, beside the block period of
// 2,048 frames at 48 kHz (42.7 ms) that it must fit well inside; vitest prints
// each against the fastest. A benchmark, never a test.
import { bench, describe } from 'vitest';
import { blockLevel, pcmBase64, resampleTo16k } from '../../src/voice/capture/pcm';
import { UtteranceDetector } from '../../src/voice/capture/utterance';
import { buildContextSnapshot, type ContextInputs } from '../../src/voice/context/context-snapshot';

const BLOCK_MS = (2_048 / 48_000) * 1_000;
const block = Float32Array.from({ length: 2_048 }, (_, i) => 0.3 * Math.sin((2 * Math.PI * 440 * i) / 48_000));
const longest = new Int16Array(960_000).map((_, i) => (i * 7919) & 0x7fff);
let detector = new UtteranceDetector();

const inputs: ContextInputs = {
  surface: 'research',
  focusSymbol: null,
  openRow: null,
  researchOpenSubject: 'TCS',
  ipoOpenOfferingId: null,
  openDossier: { id: 12, subject: 'TCS', exchange: 'NSE', revision: 3, updated_ts: 1_700_000_000, stage: 'financials', status: 'active' },
  activeRunSubject: 'TCS',
  subjectAnswers: Array.from({ length: 20 }, (_, a) => ({
    pending_inputs: Array.from({ length: 10 }, (_, i) => ({ id: `input-${a}-${i}`, status: 'pending' })),
  })),
  engineState: { llm: { key_set: true } },
  kiteStatus: { connected: true, fresh: true },
  appVersion: '0.2.18',
  now: new Date(0),
};

describe('voice', () => {
  bench(`one block period, ${BLOCK_MS.toFixed(1)} ms (reference)`, () => {
    const end = performance.now() + BLOCK_MS;
    while (performance.now() < end);
  }, { iterations: 5, time: 0 });
  bench('resample, level and detector step, one 2,048-frame block at 48 kHz', () => {
    const chunk = resampleTo16k(block, 48_000);
    blockLevel(block);
    if (detector.push(chunk)) detector = new UtteranceDetector();
  }, { iterations: 200, time: 200 });
  bench('Base64 of 1,920,000 PCM bytes', () => {
    pcmBase64(longest);
  }, { iterations: 10, time: 200 });
  bench('context snapshot and its SHA-256, 200 pending inputs', async () => {
    await buildContextSnapshot(inputs);
  }, { iterations: 50, time: 200 });
});
