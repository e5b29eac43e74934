// The microphone as the voice tests get it: Chromium's fake capture device
// playing a WAV made at test time, granted per origin as the shell grants its
// main window, and read through the page's own audio worklet. Levels differ
// between Chromium builds, so only sizes, durations and pitch are asserted.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { writeVoiceFixtures } from './fixtures/make-wav.mjs';
import { appPerTest } from './support/app.mjs';

let fixtures;
before(() => {
  fixtures = writeVoiceFixtures();
});
after(() => fixtures?.remove());

/**
 * Runs in the page: captures for `seconds` through /pcm-worklet.js and
 * describes what arrived. The loud run is where the signal exceeds a tenth of
 * its own peak, so the measure does not depend on the capture's gain.
 */
async function captureInPage({ seconds, captures = 1 }) {
  const runs = [];
  for (let n = 0; n < captures; n += 1) {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    const tracks = stream.getAudioTracks();
    const settings = tracks[0].getSettings();
    const context = new AudioContext();
    await context.audioWorklet.addModule('/pcm-worklet.js');
    const source = context.createMediaStreamSource(stream);
    const node = new AudioWorkletNode(context, 'pcm-mono');
    const mute = context.createGain();
    mute.gain.value = 0;
    source.connect(node);
    node.connect(mute);
    mute.connect(context.destination);
    const blocks = [];
    node.port.onmessage = (event) => blocks.push(event.data);
    await context.resume();
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    for (const track of stream.getTracks()) track.stop();
    await context.close();

    const samples = new Float32Array(blocks.length * 2048);
    blocks.forEach((block, i) => samples.set(block.subarray(0, 2048), i * 2048));
    let peak = 0;
    for (const value of samples) peak = Math.max(peak, Math.abs(value));
    let first = -1;
    let last = -1;
    if (peak > 0) {
      samples.forEach((value, i) => {
        if (Math.abs(value) > peak / 10) {
          if (first < 0) first = i;
          last = i;
        }
      });
    }
    let crossings = 0;
    for (let i = Math.max(first, 1); i <= last; i += 1) if (samples[i - 1] < 0 && samples[i] >= 0) crossings += 1;
    const loudSeconds = first < 0 ? 0 : (last - first + 1) / context.sampleRate;
    runs.push({
      tracks: tracks.length,
      kind: tracks[0].kind,
      channelCount: settings.channelCount,
      autoGainControl: settings.autoGainControl,
      rate: context.sampleRate,
      blockSizes: [...new Set(blocks.map((block) => block.length))],
      blocks: blocks.length,
      silent: peak === 0,
      loudSeconds,
      pitch: loudSeconds > 0 ? crossings / loudSeconds : 0,
    });
  }
  return runs;
}

describe('the fake microphone playing the tone', () => {
  const app = appPerTest(undefined, () => ({ fakeMicrophone: fixtures.tone }));

  it('gives a granted origin one mono track whose worklet blocks carry 1.5 s of 440 Hz, on every capture', async () => {
    const { page } = await app().open({ microphone: true });
    const runs = await page.evaluate(captureInPage, { seconds: 2.6, captures: 2 });
    for (const run of runs) {
      assert.equal(run.tracks, 1);
      assert.equal(run.kind, 'audio');
      assert.equal(run.channelCount, 1);
      assert.equal(run.autoGainControl, true);
      assert.deepEqual(run.blockSizes, [2048]);
      assert.ok(run.blocks >= Math.floor((2 * run.rate) / 2048), `${run.blocks} blocks at ${run.rate} Hz`);
      assert.ok(run.loudSeconds > 1.4 && run.loudSeconds < 1.6, `loud for ${run.loudSeconds} s`);
      assert.ok(Math.abs(run.pitch - 440) < 4.4, `pitch ${run.pitch} Hz`);
    }
  });

  it('refuses an origin without the grant with NotAllowedError', async () => {
    const { page } = await app().open();
    const refusal = await page.evaluate(() =>
      navigator.mediaDevices.getUserMedia({ audio: true }).then(
        (stream) => {
          for (const track of stream.getTracks()) track.stop();
          return 'granted';
        },
        (error) => error.name,
      ),
    );
    assert.equal(refusal, 'NotAllowedError');
  });
});

describe('the fake microphone playing silence', () => {
  const app = appPerTest(undefined, () => ({ fakeMicrophone: fixtures.silence }));

  it('posts blocks that stay silent', async () => {
    const { page } = await app().open({ microphone: true });
    const [run] = await page.evaluate(captureInPage, { seconds: 1.2 });
    assert.deepEqual(run.blockSizes, [2048]);
    assert.ok(run.blocks >= Math.floor(run.rate / 2048), `${run.blocks} blocks at ${run.rate} Hz`);
    assert.equal(run.loudSeconds, 0);
  });
});
