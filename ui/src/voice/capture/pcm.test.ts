import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { base64, blockLevel, LevelThrottle, pcmBase64, pcmBytes, resampleTo16k, usableInput } from './pcm';

interface FakeProcessor {
  port: { postMessage(block: Float32Array): void };
  process(inputs: Float32Array[][]): boolean;
}

function loadWorklet(): { name: string; create(): { node: FakeProcessor; posted: Float32Array[] } } {
  const source = readFileSync(new URL('../../../public/pcm-worklet.js', import.meta.url), 'utf8');
  const registered: Array<[string, new () => FakeProcessor]> = [];
  class AudioWorkletProcessor {
    port = { postMessage: (block: Float32Array) => void block };
  }
  new Function('AudioWorkletProcessor', 'registerProcessor', source)(AudioWorkletProcessor, (name: string, ctor: new () => FakeProcessor) =>
    registered.push([name, ctor]),
  );
  expect(registered).toHaveLength(1);
  const [name, Ctor] = registered[0] as [string, new () => FakeProcessor];
  return {
    name,
    create() {
      const node = new Ctor();
      const posted: Float32Array[] = [];
      node.port.postMessage = (block: Float32Array) => {
        posted.push(block);
      };
      return { node, posted };
    },
  };
}

describe('the pcm-mono worklet', () => {
  it('posts 2,048-sample blocks of the channel mean, one per 16 render quanta', () => {
    const worklet = loadWorklet();
    expect(worklet.name).toBe('pcm-mono');
    const { node, posted } = worklet.create();
    const quantum = () => [[new Float32Array(128).fill(0.2), new Float32Array(128).fill(0.4)]];
    for (let q = 0; q < 15; q += 1) expect(node.process(quantum())).toBe(true);
    expect(posted).toHaveLength(0);
    node.process(quantum());
    expect(posted).toHaveLength(1);
    expect(posted[0]).toHaveLength(2048);
    expect(posted[0]?.every((v) => v === Math.fround(0.3))).toBe(true);
    for (let q = 0; q < 16; q += 1) node.process(quantum());
    expect(posted).toHaveLength(2);
    expect(posted[1]).not.toBe(posted[0]);
  });

  it('stays alive and posts nothing without input channels', () => {
    const { node, posted } = loadWorklet().create();
    expect(node.process([])).toBe(true);
    expect(node.process([[]])).toBe(true);
    expect(posted).toHaveLength(0);
  });
});

describe('resampling a block to 16 kHz', () => {
  it.each([
    [48_000, 683],
    [44_100, 743],
    [16_000, 2_048],
    [8_000, 4_096],
    [192_000, 171],
  ])('a 2,048-frame block at %i Hz gives %i samples', (rate, samples) => {
    expect(resampleTo16k(new Float32Array(2048), rate)).toHaveLength(samples);
  });

  it.each([
    [1.5, 32_767],
    [1, 32_767],
    [0.5, 16_383],
    [-0.5, -16_383],
    [-3, -32_767],
    [0, 0],
    [Number.NaN, 0],
  ])('a constant %d becomes %i (clamped, scaled by 32,767, truncated)', (value, expected) => {
    const out = resampleTo16k(new Float32Array(2048).fill(value), 48_000);
    expect(out.every((v) => v === expected)).toBe(true);
  });

  it('interpolates linearly between neighbours and gives at least one sample', () => {
    // At 32 kHz output k sits on input 2k; at 24 kHz between 1.5k and its neighbour.
    expect(Array.from(resampleTo16k(Float32Array.from([0, 0.5, 1, 0.5]), 32_000))).toEqual([0, 32_767]);
    expect(Array.from(resampleTo16k(Float32Array.from([0, 0.25, 0.5]), 24_000))).toEqual([0, Math.trunc(0.375 * 32_767)]);
    expect(resampleTo16k(Float32Array.from([0.5]), 192_000)).toHaveLength(1);
  });
});

describe('input checks', () => {
  it.each([
    [44_100, 1, true],
    [48_000, undefined, true],
    [8_000, 8, true],
    [192_000, 2, true],
    [7_999, 1, false],
    [192_001, 1, false],
    [48_000, 0, false],
    [48_000, 9, false],
    [Number.NaN, 1, false],
  ])('rate %d with %s channels usable: %s', (rate, channels, usable) => {
    expect(usableInput(rate, channels)).toBe(usable);
  });
});

describe('the level', () => {
  it('is min(1, 4 × RMS) of the finite samples', () => {
    expect(blockLevel(new Float32Array(64).fill(0.1))).toBeCloseTo(0.4, 6);
    expect(blockLevel(new Float32Array(64).fill(0.5))).toBe(1);
    expect(blockLevel(Float32Array.from([0.1, Number.NaN, Number.POSITIVE_INFINITY, -0.1]))).toBeCloseTo(0.4, 6);
    expect(blockLevel(new Float32Array(0))).toBe(0);
  });

  it('is reported at most once per 80 ms', () => {
    const seen: Array<[number, number]> = [];
    let now = 0;
    const throttle = new LevelThrottle((level) => seen.push([now, level]));
    for (now = 0; now <= 200; now += 43) throttle.offer(now / 1000, now);
    expect(seen.map(([t]) => t)).toEqual([0, 86, 172]);
  });
});

describe('PCM encoding', () => {
  it('writes little-endian 16-bit samples and Base64', () => {
    expect(Array.from(pcmBytes(Int16Array.from([1, -1, 256])))).toEqual([1, 0, 255, 255, 0, 1]);
    expect(pcmBase64(Int16Array.from([1, -1, 256]))).toBe('AQD//wAB');
    expect(pcmBase64(new Int16Array(0))).toBe('');
  });

  it('matches Node across the 32,768-byte boundaries, for lengths that are not multiples of three', () => {
    for (const length of [32_767, 32_768, 32_769, 100_001]) {
      const bytes = new Uint8Array(length);
      for (let i = 0; i < length; i += 1) bytes[i] = (i * 7919) & 0xff;
      expect(base64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
    }
  });

  it('encodes the longest utterance to 2,560,000 characters', () => {
    expect(pcmBase64(new Int16Array(960_000).fill(-12_345))).toHaveLength(2_560_000);
  });
});
