// Finds one spoken utterance in a stream of 16 kHz chunks with a fixed energy
// threshold: keeps a short pre-roll before speech and ends after 1.2 s of
// quiet, at 60 s of audio, or when the caller's timers fire.

export const SPEECH_RMS = 0.008;
export const PRE_ROLL_SAMPLES = 4_800;
export const END_SILENCE_SAMPLES = 19_200;
export const MAX_UTTERANCE_SAMPLES = 960_000;
export const NO_SPEECH_MS = 20_000;
export const UTTERANCE_MS = 60_000;

export function chunkRms(chunk: Int16Array): number {
  if (chunk.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < chunk.length; i += 1) {
    const v = (chunk[i] ?? 0) / 32_768;
    sum += v * v;
  }
  return Math.sqrt(sum / chunk.length);
}

export class UtteranceDetector {
  private chunks: Int16Array[] = [];
  private kept = 0;
  private silence = 0;
  private speech = false;

  get heardSpeech(): boolean {
    return this.speech;
  }

  get keptSamples(): number {
    return this.kept;
  }

  /** Adds a chunk; true once the utterance is complete. */
  push(chunk: Int16Array): boolean {
    if (chunkRms(chunk) >= SPEECH_RMS) {
      this.speech = true;
      this.silence = 0;
    } else if (this.speech) {
      this.silence += chunk.length;
    }
    this.chunks.push(chunk);
    this.kept += chunk.length;
    if (!this.speech) {
      while (this.kept > PRE_ROLL_SAMPLES && this.chunks.length > 1) {
        const dropped = this.chunks.shift() as Int16Array;
        this.kept -= dropped.length;
      }
    }
    return this.kept >= MAX_UTTERANCE_SAMPLES || (this.speech && this.silence >= END_SILENCE_SAMPLES);
  }

  /** The utterance: empty without speech, else the kept audio up to 60 s. */
  result(): Int16Array {
    if (!this.speech) return new Int16Array(0);
    const out = new Int16Array(Math.min(this.kept, MAX_UTTERANCE_SAMPLES));
    let offset = 0;
    for (const chunk of this.chunks) {
      if (offset >= out.length) break;
      const take = Math.min(chunk.length, out.length - offset);
      out.set(take === chunk.length ? chunk : chunk.subarray(0, take), offset);
      offset += take;
    }
    return out;
  }
}
