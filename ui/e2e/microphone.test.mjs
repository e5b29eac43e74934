// The microphone as the voice tests get it: Chromium's fake capture device
// playing a WAV made at test time, granted per origin as the shell grants its
// main window, and read through the page's own audio worklet. Levels differ
// between Chromium builds, so only sizes, durations and pitch are asserted.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { it } from './support/shard.mjs';
import { writeVoiceFixtures } from './fixtures/make-wav.mjs';
import { appPerTest } from './support/app.mjs';
import { floatsFromBase64, toneFacts } from './support/tone.mjs';

let fixtures;
before(() => {
  fixtures = writeVoiceFixtures();
});
after(() => fixtures?.remove());

/**
 * Runs in the page: captures through /pcm-worklet.js, its graph built before
 * the microphone opens, until the tone has ended and `quietAfter` seconds of
 * quiet followed it, or, with `blocks`, until that many blocks arrived; gives
 * up after `timeout` seconds. Answers what arrived, the samples as Base64
 * floats, and what it waited for if that never came.
 */
async function captureInPage({ quietAfter = 0, blocks: wanted = 0, captures = 1, timeout = 30 }) {
  const runs = [];
  for (let n = 0; n < captures; n += 1) {
    // The graph first: the device starts its file as the capture opens.
    const context = new AudioContext();
    await context.audioWorklet.addModule('/pcm-worklet.js');
    const node = new AudioWorkletNode(context, 'pcm-mono');
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    const tracks = stream.getAudioTracks();
    const settings = tracks[0].getSettings();
    const source = context.createMediaStreamSource(stream);
    const mute = context.createGain();
    mute.gain.value = 0;
    source.connect(node);
    node.connect(mute);
    mute.connect(context.destination);
    const blocks = [];
    let heard = false;
    let quiet = 0;
    const waitedFor = wanted > 0 ? `${wanted} blocks` : `the tone and ${quietAfter} s of quiet after it`;
    const done = new Promise((resolve) => {
      const deadline = setTimeout(() => resolve(`${waitedFor}: not within ${timeout} s`), timeout * 1000);
      node.port.onmessage = (event) => {
        blocks.push(event.data);
        for (const value of event.data) {
          if (Math.abs(value) > 0.01) {
            heard = true;
            quiet = 0;
          } else {
            quiet += 1;
          }
        }
        const met = wanted > 0 ? blocks.length >= wanted : heard && quiet >= quietAfter * context.sampleRate;
        if (met) {
          clearTimeout(deadline);
          resolve(null);
        }
      };
    });
    await context.resume();
    const gaveUp = await done;
    for (const track of stream.getTracks()) track.stop();
    await context.close();

    const samples = new Float32Array(blocks.length * 2048);
    blocks.forEach((block, i) => samples.set(block.subarray(0, 2048), i * 2048));
    const bytes = new Uint8Array(samples.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    runs.push({
      gaveUp,
      tracks: tracks.length,
      kind: tracks[0].kind,
      channelCount: settings.channelCount,
      autoGainControl: settings.autoGainControl,
      rate: context.sampleRate,
      blockSizes: [...new Set(blocks.map((block) => block.length))],
      blocks: blocks.length,
      samples: btoa(text),
    });
  }
  return runs;
}

/** A run's tone facts, with the samples left out of what it shows. */
function withFacts(run) {
  const { samples, ...rest } = run;
  return { ...rest, ...toneFacts(floatsFromBase64(samples), run.rate) };
}

describe('the fake microphone playing the tone', () => {
  const app = appPerTest(undefined, () => ({ fakeMicrophone: fixtures.tone }));

  // A loaded machine glitches the capture path (runs of zeros, dropped
  // stretches), so the tone's length is bounded loosely; its pitch is exact.
  it('gives a granted origin one mono track whose worklet blocks carry the tone of 440 Hz, on every capture', async () => {
    const { page } = await app().open({ microphone: true });
    const runs = (await page.evaluate(captureInPage, { quietAfter: 1, captures: 2 })).map(withFacts);
    for (const run of runs) {
      assert.equal(run.gaveUp, null, JSON.stringify(run));
      assert.equal(run.tracks, 1);
      assert.equal(run.kind, 'audio');
      assert.equal(run.channelCount, 1);
      assert.equal(run.autoGainControl, true);
      assert.deepEqual(run.blockSizes, [2048]);
      assert.ok(run.loudSeconds >= 1 && run.loudSeconds <= 2, `loud for ${run.loudSeconds} s: ${JSON.stringify(run)}`);
      assert.ok(run.after >= run.rate, `${run.after} quiet samples after the tone`);
      assert.ok(Math.abs(run.pitch - 440) < 4.4, `pitch ${run.pitch} Hz: ${JSON.stringify(run)}`);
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
    const run = withFacts((await page.evaluate(captureInPage, { blocks: 30 }))[0]);
    assert.equal(run.gaveUp, null);
    assert.deepEqual(run.blockSizes, [2048]);
    assert.equal(run.heard, false, JSON.stringify(run));
  });
});
