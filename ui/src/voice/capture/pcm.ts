// The pure audio rules of capture: resampling a worklet block to 16 kHz
// signed 16-bit mono, the level shown by the orb, and the PCM encoding sent
// to the host.

export const TARGET_RATE = 16_000;
export const MIN_RATE = 8_000;
export const MAX_RATE = 192_000;
export const MAX_CHANNELS = 8;
export const LEVEL_INTERVAL_MS = 80;

/** Whether the context's rate and the track's channel count can be used. */
export function usableInput(sampleRate: number, channelCount: number | undefined): boolean {
  const channels = channelCount ?? 1;
  return (
    Number.isFinite(sampleRate) &&
    sampleRate >= MIN_RATE &&
    sampleRate <= MAX_RATE &&
    Number.isInteger(channels) &&
    channels >= 1 &&
    channels <= MAX_CHANNELS
  );
}

/**
 * Resamples one block by linear interpolation (no filter): m = max(1,
 * round(n × 16,000 / rate)) samples, each clamped to −1..1, scaled by 32,767
 * and truncated toward zero.
 */
export function resampleTo16k(block: ArrayLike<number>, rate: number): Int16Array {
  const n = block.length;
  const m = Math.max(1, Math.round((n * TARGET_RATE) / rate));
  const out = new Int16Array(m);
  if (n === 0) return out;
  const step = rate / TARGET_RATE;
  for (let k = 0; k < m; k += 1) {
    const position = Math.min(k * step, n - 1);
    const i = Math.floor(position);
    const fraction = position - i;
    const a = block[i] ?? 0;
    const b = block[Math.min(i + 1, n - 1)] ?? a;
    let value = a + (b - a) * fraction;
    if (!(value === value)) value = 0;
    if (value > 1) value = 1;
    else if (value < -1) value = -1;
    out[k] = Math.trunc(value * 32_767);
  }
  return out;
}

/** min(1, 4 × RMS) of the block's finite samples; 0 without any. */
export function blockLevel(block: ArrayLike<number>): number {
  let sum = 0;
  let count = 0;
  for (let i = 0; i < block.length; i += 1) {
    const v = block[i] ?? Number.NaN;
    if (Number.isFinite(v)) {
      sum += v * v;
      count += 1;
    }
  }
  if (count === 0) return 0;
  return Math.min(1, 4 * Math.sqrt(sum / count));
}

/** Passes a level on at most once per 80 ms. */
export class LevelThrottle {
  private last = Number.NEGATIVE_INFINITY;

  constructor(private readonly report: (level: number) => void) {}

  offer(level: number, nowMs: number): void {
    if (nowMs - this.last < LEVEL_INTERVAL_MS) return;
    this.last = nowMs;
    this.report(level);
  }
}

/** Little-endian bytes of the samples. */
export function pcmBytes(samples: Int16Array): Uint8Array {
  const bytes = new Uint8Array(samples.length * 2);
  const view = new DataView(bytes.buffer);
  for (let i = 0; i < samples.length; i += 1) view.setInt16(i * 2, samples[i] ?? 0, true);
  return bytes;
}

const BINARY_CHUNK = 32_768;

/** Base64 of the bytes; the binary text is built 32,768 bytes at a time. */
export function base64(bytes: Uint8Array): string {
  let binary = '';
  for (let start = 0; start < bytes.length; start += BINARY_CHUNK) {
    const part = bytes.subarray(start, Math.min(start + BINARY_CHUNK, bytes.length));
    binary += String.fromCharCode.apply(null, part as unknown as number[]);
  }
  return btoa(binary);
}

export function pcmBase64(samples: Int16Array): string {
  return base64(pcmBytes(samples));
}
