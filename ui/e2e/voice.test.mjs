// Voice mode in Chromium against the stand-in core, with the fake capture
// device playing a tone or silence: local transcription, a spoken turn and
// its reply, a gone microphone, live streaming and its fallback, no speech,
// and the orb. The fake host checks every `speech_transcribe` against the
// host's limits. The typed road is in voice-panel.test.mjs.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { it } from './support/shard.mjs';
import { writeVoiceFixtures } from './fixtures/make-wav.mjs';
import { appPerTest, argsOf, pauseClock, standinSkip, waitInPage, waitUntil } from './support/app.mjs';
import { axeViolations } from './support/axe.mjs';
import { floatsFromBase64, toneFacts } from './support/tone.mjs';
import { captions, draft, opCalls, openVoice, openWorkspace, orb, orbPhase, panel, PRESENCE, sendTyped, signedIn } from './support/voice.mjs';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
// The stand-in's answer about TCS, from the holdings the Portfolio screen shows.
const SPOKEN_REPLY = /^Tata Consultancy Services is at 3,512\.75 rupees, down 0\.48 percent today\. /;
// How long a transcription of the tone may take: a capture whose graph comes
// up after the file has played hears nothing, and the next capture, 20 s
// later, plays the file again.
const UTTERANCE_HEARD = 60_000;

let fixtures;
before(() => {
  fixtures = writeVoiceFixtures();
});
after(() => fixtures?.remove());

/** The host's refusals of a transcription request; each one fails the test. */
function transcribeViolations({ pcm, contextualStrings, requestId }) {
  const found = [];
  if (typeof pcm !== 'string' || pcm.length > 2_560_000) found.push('pcm is not text or exceeds 2,560,000 characters');
  if (!Array.isArray(contextualStrings) || contextualStrings.length > 80) found.push('more than 80 contextual strings');
  if (typeof pcm === 'string') {
    const bytes = Buffer.from(pcm, 'base64');
    if (bytes.toString('base64') !== pcm) found.push('pcm is not canonical Base64');
    if (bytes.length < 1 || bytes.length > 1_920_000 || bytes.length % 2 !== 0) found.push(`decoded pcm of ${bytes.length} bytes`);
  }
  for (const text of Array.isArray(contextualStrings) ? contextualStrings : []) {
    // eslint-disable-next-line no-control-regex
    if (typeof text !== 'string' || [...text].length > 120 || /[\u0000-\u001f\u007f-\u009f]/.test(text)) found.push(`contextual string ${JSON.stringify(text)}`);
  }
  if (!Number.isSafeInteger(requestId) || requestId < 1) found.push(`request id ${requestId}`);
  return found.map((text) => `speech_transcribe: ${text}`);
}

/** Answers `speech_transcribe` with the texts in turn (then ""), after checking each request. */
function transcribeWith(app, guard, texts = []) {
  const queue = [...texts];
  app.host.handle('speech_transcribe', (args) => {
    const violations = transcribeViolations(args);
    if (violations.length > 0) {
      guard.problems.push(...violations);
      throw 'Local speech audio or vocabulary is invalid.';
    }
    return queue.shift() ?? '';
  });
}

/** The samples of a transcription request's 16 kHz PCM. */
function pcmSamples(base64) {
  const bytes = Uint8Array.from(Buffer.from(base64, 'base64'));
  return new Int16Array(bytes.buffer);
}

/**
 * The utterance was sent whole. The fake device starts its file as a capture
 * opens, while the page builds its audio graph only after that; a loaded
 * machine takes seconds for it and glitches what reaches it. So the request
 * is held against what the graph that heard the tone was given: the same loud
 * run (a lost or doubled block would change it by 40 ms or more), the
 * pre-roll before it (or all the quiet there was), the 1.2 s of quiet that
 * ended it, and the tone's pitch at 16 kHz.
 */
function assertUtterance(pcm, heard) {
  const sent = toneFacts(pcmSamples(pcm), 16_000);
  const facts = JSON.stringify({ sent, heard });
  assert.ok(heard.heard && heard.loudSeconds <= 2, `the microphone gave the tone: ${facts}`);
  assert.ok(Math.abs(sent.loudSeconds - heard.loudSeconds) <= 0.01, `loud for ${sent.loudSeconds} s of the ${heard.loudSeconds} s heard: ${facts}`);
  const quietHeard = Math.round((heard.before * 16_000) / heard.rate);
  assert.ok(sent.before >= Math.min(quietHeard - 2, 4_400) && sent.before <= 5_600, `${sent.before} quiet samples before: ${facts}`);
  assert.ok(sent.after >= 19_200 && sent.after <= 20_700, `${sent.after} quiet samples after: ${facts}`);
  assert.ok(Math.abs(sent.pitch - 440) <= 4.4, `pitch ${sent.pitch} Hz: ${facts}`);
}

/** Keeps, for every audio graph the page builds, the blocks its worklet posts, beside the page's own handler. */
const tapMicrophone = (page) =>
  page.evaluate(() => {
    window.__heard = [];
    const Node = window.AudioWorkletNode;
    window.AudioWorkletNode = class extends Node {
      constructor(context, ...rest) {
        super(context, ...rest);
        const graph = { rate: context.sampleRate, blocks: [] };
        window.__heard.push(graph);
        this.port.addEventListener('message', (event) => graph.blocks.push(event.data));
      }
    };
  });

/**
 * What the microphone gave the first audio graph that heard the tone. A graph
 * that came up after the file had played hears only quiet; the capture after
 * it (20 s later) plays the file again.
 */
async function heardByGraphWithTone(page) {
  const { rate, base64 } = await page.evaluate(() => {
    const graph = window.__heard.find((candidate) => candidate.blocks.some((block) => block.some((value) => Math.abs(value) > 0.01)));
    if (!graph) throw new Error('no audio graph of the page heard the tone');
    const samples = new Float32Array(graph.blocks.reduce((sum, block) => sum + block.length, 0));
    let offset = 0;
    for (const block of graph.blocks) {
      samples.set(block, offset);
      offset += block.length;
    }
    const bytes = new Uint8Array(samples.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { rate: graph.rate, base64: btoa(text) };
  });
  return toneFacts(floatsFromBase64(base64), rate);
}

/** Waits for the orb's phase, polling from here: the page's own timers may be paused. */
async function waitForPhase(page, phase, timeout = 20_000) {
  const start = Date.now();
  let seen = '';
  while (Date.now() - start < timeout) {
    seen = await orbPhase(page);
    if (seen === phase) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`the orb reads ${JSON.stringify(seen)}, not ${JSON.stringify(phase)}`);
}

/** Counts the page's microphone requests and the audio graphs built for them. */
const countCaptures = (page) =>
  page.evaluate(() => {
    const media = navigator.mediaDevices;
    const ask = media.getUserMedia.bind(media);
    window.__captures = 0;
    window.__graphs = 0;
    media.getUserMedia = (constraints) => {
      window.__captures += 1;
      return ask(constraints);
    };
    const Node = window.AudioWorkletNode;
    window.AudioWorkletNode = class extends Node {
      constructor(...args) {
        super(...args);
        window.__graphs += 1;
      }
    };
  });
const captures = (page) => page.evaluate(() => window.__captures);

/**
 * Starts the page's audio once before voice opens: the fake device plays its
 * file from the start of each capture, so a cold audio service would miss the
 * beginning of the utterance.
 */
const warmAudio = (page) =>
  page.evaluate(async () => {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    const context = new AudioContext();
    await context.audioWorklet.addModule('/pcm-worklet.js');
    for (const track of stream.getTracks()) track.stop();
    await context.close();
  });

/** Records the page's 20 s timers as they are set, and whether each has fired; the page's clock must be installed first. */
const watchNoSpeechTimers = (page) =>
  page.evaluate(() => {
    window.__noSpeech = [];
    const set = window.setTimeout;
    window.setTimeout = (callback, delay, ...args) => {
      if (delay !== 20_000 || typeof callback !== 'function') return set(callback, delay, ...args);
      const timer = { fired: false };
      window.__noSpeech.push(timer);
      return set(
        (...given) => {
          timer.fired = true;
          callback(...given);
        },
        delay,
        ...args,
      );
    };
  });

/** Adds a holding whose name carries a tab, as a broker might send it. */
function withTabbedName(app) {
  app.host.handleOperation('portfolio.overview', async (_request, fromCore) => {
    const [status, data] = await fromCore();
    const extra = { ...data.holdings[0], id: 99, symbol: 'TATAMOTORS', name: 'Tata\tMotors', exchange: 'NSE' };
    return [status, { ...data, holdings: [...data.holdings, extra] }];
  });
}

describe('voice mode hearing the tone', { skip: standinSkip }, () => {
  const app = appPerTest(signedIn, () => ({ fakeMicrophone: fixtures.tone }));

  it('transcribes one utterance locally with the holdings as vocabulary', async () => {
    withTabbedName(app());
    const { page, guard } = await openWorkspace(app(), { microphone: true });
    await waitUntil(() => opCalls(app(), 'portfolio.overview').length >= 1, 'the holdings');
    await page.getByText('Infosys Ltd').first().waitFor();
    transcribeWith(app(), guard);
    await warmAudio(page);
    await tapMicrophone(page);
    await openVoice(app(), page);
    assert.equal(app().host.callsOf('voice_live_prepare').length, 1);
    const order = app().host.calls.map((call) => (call.command === 'core_request' ? call.args.operation : call.command));
    assert.ok(order.indexOf('voice_live_prepare') < order.indexOf('voice.sessionCreate'));
    await waitForPhase(page, 'Listening');
    assert.deepEqual(await axeViolations(page, PRESENCE), []);

    await waitUntil(() => app().host.callsOf('speech_transcribe').length >= 1, 'the first transcription', UTTERANCE_HEARD);
    const [first] = argsOf(app().host, 'speech_transcribe');
    assertUtterance(first.pcm, await heardByGraphWithTone(page));
    for (const text of ['INFY', 'Infosys Ltd', 'TCS', 'Tata Consultancy Services Ltd', 'TATAMOTORS', 'Tata Motors']) {
      assert.ok(first.contextualStrings.includes(text), `vocabulary holds ${text}`);
    }
    assert.equal(first.contextualStrings.length, new Set(first.contextualStrings).size);
  });

  it('sends a spoken transcript as a turn, captions and speaks the reply, then listens again', async () => {
    const { page, guard } = await openWorkspace(app(), { microphone: true });
    transcribeWith(app(), guard, ['what moved TCS']);
    const speech = app().host.hold('speech_speak');
    await openVoice(app(), page);
    await waitUntil(() => opCalls(app(), 'voice.turn').length === 1, 'the spoken turn', UTTERANCE_HEARD);
    const all = argsOf(app().host, 'core_request');
    const [context] = opCalls(app(), 'voice.context');
    const [turn] = opCalls(app(), 'voice.turn');
    assert.ok(all.indexOf(context) < all.indexOf(turn));
    assert.equal(turn.body.transcript, 'what moved TCS');
    assert.match(turn.body.turn_id, UUID);
    assert.match(turn.body.context_revision, /^sha256:[0-9a-f]{64}$/);
    assert.equal(turn.body.context_revision, context.body.snapshot.context_revision);
    assert.equal(turn.body.locale, 'en-US');
    assert.equal(turn.body.client_context.client, 'linux');
    assert.equal(turn.body.client_context.current_surface, 'portfolio');

    await waitForPhase(page, 'Speaking');
    const spoken = argsOf(app().host, 'speech_speak').map((args) => args.text);
    assert.equal(spoken.length, 1);
    assert.match(spoken[0], SPOKEN_REPLY);
    assert.deepEqual(
      await captions(page).getByRole('listitem').evaluateAll((items) => items.map((item) => item.getAttribute('aria-label'))),
      ['Your caption', 'Corvane caption'],
    );
    await captions(page).getByText('TCS (Tata Consultancy Services Ltd, NSE) is at ₹3,512.75, down 0.48% today.', { exact: false }).waitFor();
    assert.equal(await draft(page).inputValue(), '');
    speech.release(null);
    await waitForPhase(page, 'Listening');
    await waitUntil(() => app().host.callsOf('speech_transcribe').length >= 2, 'listening again', UTTERANCE_HEARD);
  });

  it('falls back to the default input when the chosen microphone is gone', async () => {
    const { page, guard } = await openWorkspace(app(), { microphone: true, state: { micDeviceId: 'gone' } });
    transcribeWith(app(), guard);
    await warmAudio(page);
    await tapMicrophone(page);
    await openVoice(app(), page);
    await waitUntil(() => app().host.callsOf('speech_transcribe').length >= 1, 'the first transcription', UTTERANCE_HEARD);
    assertUtterance(argsOf(app().host, 'speech_transcribe')[0].pcm, await heardByGraphWithTone(page));
  });

  it('shows the orb listening, then thinking through a held turn, drawn at the pixel ratio', async () => {
    const { page, guard } = await openWorkspace(app(), { microphone: true });
    transcribeWith(app(), guard);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: 1320, height: 840, deviceScaleFactor: 2, mobile: false });
    app().host.handleOperation('voice.turn', () => new Promise(() => {}));
    await openVoice(app(), page);
    await waitForPhase(page, 'Listening');
    const size = await page.locator('.voice-orb-canvas').evaluate((canvas) => ({ width: canvas.width, css: canvas.getBoundingClientRect().width }));
    assert.equal(size.width, size.css * 2);
    assert.equal(await orb(page).getAttribute('title'), 'Shows captions and controls');
    await sendTyped(page, 'what moved TCS');
    await waitForPhase(page, 'Thinking');
    assert.equal(await panel(page).getByRole('button', { name: 'Send', exact: true }).isDisabled(), true);
  });


  it('falls back to local listening when the live recogniser cannot connect', async () => {
    const { page, guard } = await openWorkspace(app(), {
      microphone: true,
      scenario: { default: { answers: { 'voice.sessionCreate': 'live', 'voice.live': 'failed' } } },
    });
    transcribeWith(app(), guard);
    await openVoice(app(), page);
    await panel(page).getByRole('alert').filter({ hasText: 'Gemini Live could not connect. Using on-device recognition.' }).waitFor();
    await waitUntil(() => app().host.callsOf('speech_transcribe').length >= 1, 'local transcription', UTTERANCE_HEARD);
    // The opening frame, then the stream's one closing frame.
    assert.deepEqual(
      opCalls(app(), 'voice.live').map((args) => [args.body.pcm, args.body.end]),
      [
        ['', false],
        ['', true],
      ],
    );
  });
});

// The page's clock is the browser's: suites that pause it run in a browser of their own.
describe('voice mode streaming live, clock paused', { skip: standinSkip }, () => {
  const app = appPerTest(signedIn, () => ({ fakeMicrophone: fixtures.tone }));

  it('streams live frames one at a time, commits a partial after 1.2 s, and ends the stream once', async () => {
    let inFlight = 0;
    let most = 0;
    let audioFrames = 0;
    app().host.handleOperation('voice.live', async (request, fromCore) => {
      inFlight += 1;
      most = Math.max(most, inFlight);
      try {
        const [status, data] = await fromCore();
        if (request.body.pcm !== '' && !request.body.end && ++audioFrames === 2) {
          return [status, { ...data, events: [{ type: 'partial', text: 'what is', code: null }] }];
        }
        return [status, data];
      } finally {
        inFlight -= 1;
      }
    });
    const { page, guard } = await openWorkspace(app(), { microphone: true, scenario: { default: { answers: { 'voice.sessionCreate': 'live' } } } });
    transcribeWith(app(), guard);
    await pauseClock(page);
    await openVoice(app(), page);
    await panel(page).getByText('Audio is streamed to Google for transcription while Corva Live is on.').waitFor();
    await waitUntil(() => audioFrames >= 2, 'two audio frames');
    await captions(page).getByText('what is', { exact: true }).waitFor();
    assert.equal(opCalls(app(), 'voice.turn').length, 0);
    await page.clock.runFor(1_200);
    await waitUntil(() => opCalls(app(), 'voice.turn').length === 1, 'the committed turn');
    assert.equal(opCalls(app(), 'voice.turn')[0].body.transcript, 'what is');

    await page.keyboard.press('Control+Shift+V');
    await panel(page).waitFor({ state: 'detached' });
    await waitUntil(() => opCalls(app(), 'voice.live').some((args) => args.body.end === true), 'the last frame');
    const frames = opCalls(app(), 'voice.live').map((args) => args.body);
    assert.deepEqual(frames[0], { session_id: 'vs-standin-live', pcm: '', sample_rate: 16000, channels: 1, end: false });
    for (const frame of frames.slice(1, -1)) assert.ok(Buffer.from(frame.pcm, 'base64').length >= 3_200, `a frame of ${frame.pcm.length} characters`);
    assert.equal(frames.filter((frame) => frame.end).length, 1);
    assert.equal(most, 1);
    assert.equal(app().host.callsOf('speech_transcribe').length, 0);
  });
});

describe('voice mode hearing silence', { skip: standinSkip }, () => {
  const app = appPerTest(signedIn, () => ({ fakeMicrophone: fixtures.silence }));

  it('sends nothing after 20 s without speech, then listens again 250 ms later', async () => {
    const { page, guard } = await openWorkspace(app(), { microphone: true });
    transcribeWith(app(), guard);
    await countCaptures(page);
    await pauseClock(page);
    await watchNoSpeechTimers(page);
    await openVoice(app(), page);
    await waitForPhase(page, 'Listening');
    await waitInPage(page, () => window.__graphs === 1, 'the first capture');
    // The capture's timers start once its graph runs.
    await waitInPage(page, () => window.__noSpeech.length === 1, "the capture's 20 s timer");
    await page.clock.runFor(19_000);
    assert.equal(await page.evaluate(() => window.__noSpeech[0].fired), false, 'the 20 s timer fired early');
    assert.equal(await orbPhase(page), 'Listening');
    await page.clock.runFor(1_000);
    await waitForPhase(page, 'Idle');
    assert.equal(app().host.callsOf('speech_transcribe').length, 0);
    assert.equal(await captures(page), 1);
    await page.clock.runFor(250);
    await waitInPage(page, () => window.__captures === 2, 'the second capture');
    assert.equal(app().host.callsOf('speech_transcribe').length, 0);
  });
});
