// What a capture of the tone fixture holds, at any sample rate: where it is
// loud (above a tenth of its own peak, so the capture's gain does not
// matter), the quiet around that run, and the pitch. Under load Chromium's
// capture path inserts runs of zeros and drops stretches of audio, which adds
// or removes zero crossings near each glitch, so the pitch is taken from the
// steady periods only (within a fifth of the median period).

export function toneFacts(samples, rate) {
  let peak = 0;
  for (const value of samples) peak = Math.max(peak, Math.abs(value));
  let first = -1;
  let last = -1;
  if (peak > 0) {
    for (let i = 0; i < samples.length; i += 1) {
      if (Math.abs(samples[i]) > peak / 10) {
        if (first < 0) first = i;
        last = i;
      }
    }
  }
  if (first < 0) return { rate, samples: samples.length, heard: false, before: samples.length, loud: 0, after: 0, loudSeconds: 0, pitch: 0 };
  const periods = [];
  let previous = -1;
  for (let i = first + 1; i <= last; i += 1) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (previous >= 0) periods.push(i - previous);
      previous = i;
    }
  }
  const median = [...periods].sort((a, b) => a - b)[Math.floor(periods.length / 2)] ?? 0;
  const steady = periods.filter((period) => Math.abs(period - median) <= median / 5);
  const meanPeriod = steady.reduce((sum, period) => sum + period, 0) / steady.length;
  const loud = last - first + 1;
  return {
    rate,
    samples: samples.length,
    heard: true,
    before: first,
    loud,
    after: samples.length - last - 1,
    loudSeconds: loud / rate,
    pitch: steady.length > 0 ? rate / meanPeriod : 0,
  };
}

/** Samples as little-endian 32-bit floats in Base64, as the page sends them. */
export function floatsFromBase64(base64) {
  const bytes = Uint8Array.from(Buffer.from(base64, 'base64'));
  return new Float32Array(bytes.buffer);
}
