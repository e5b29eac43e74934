// Voice mode in Chromium against the stand-in core, with the fake capture
// device playing a tone or silence: local transcription, a spoken turn and
// its reply, a gone or refused microphone, no speech, the watchdog, refused
// answers, live streaming and its fallback, closing during a turn, the orb,
// and the keyboard road with axe on every state of the panel. The fake host
// checks every `speech_transcribe` against the host's limits.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { writeVoiceFixtures } from './fixtures/make-wav.mjs';
import { CoreError } from './support/core-request.mjs';
import { appPerTest, argsOf, keepScreenshot, signedInBootstrap, standinSkip, waitUntil } from './support/app.mjs';
import { axeViolations } from './support/axe.mjs';
import { floatsFromBase64, toneFacts } from './support/tone.mjs';

const SET_UP = { setupCompletedVersion: '0.2.18', selection: 'portfolio' };
const REFUSED = 'Microphone access is off. Typed voice still works.';
const TIMED_OUT = 'That took too long, so it was stopped. Ask again or type in Chat.';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const SPOKEN_REPLY = 'TCS moved one point eight percent today, in line with the IT index.';
const PRESENCE = '.voice-presence';
// How long a transcription of the tone may take: a capture whose graph comes
// up after the file has played hears nothing, and the next capture, 20 s
// later, plays the file again.
const UTTERANCE_HEARD = 60_000;

let fixtures;
before(() => {
  fixtures = writeVoiceFixtures();
});
after(() => fixtures?.remove());

const signedIn = (harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
};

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

const opCalls = (app, operation) => argsOf(app.host, 'core_request').filter((args) => args.operation === operation);
const panel = (page) => page.getByRole('region', { name: 'Voice mode panel' });
const draft = (page) => panel(page).getByRole('textbox', { name: 'Question or transcript' });
const orb = (page) => page.getByRole('button', { name: 'Corva', exact: true });
const captions = (page) => panel(page).getByRole('list', { name: 'Captions' });

/** The orb's description: the phase it shows. */
const orbPhase = (page) =>
  page.evaluate(() => {
    const button = document.querySelector('.voice-orb');
    return document.getElementById(button?.getAttribute('aria-describedby') ?? '')?.textContent ?? '';
  });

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

/** Waits for a condition in the page, polling from here. */
async function waitInPage(page, condition, what, timeout = 20_000) {
  const start = Date.now();
  while (!(await page.evaluate(condition))) {
    if (Date.now() - start > timeout) throw new Error(`${what}: not within ${timeout} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Where the focus is, as its tag, label and text. */
const focusedName = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    return element ? `${element.tagName} ${element.getAttribute('aria-label') ?? ''} ${element.textContent ?? ''}` : '';
  });

async function openWorkspace(app, { scenario, state = {}, microphone = false } = {}) {
  await app.useCore(scenario);
  const window = await app.open({ microphone, storage: { state: { ...SET_UP, ...state }, version: 0 } });
  await window.page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  return window;
}

async function openVoice(app, page, opening = 1) {
  await page.keyboard.press('Control+Shift+V');
  await panel(page).waitFor();
  await waitUntil(() => opCalls(app, 'voice.sessionCreate').length === opening, 'the voice session');
}

async function sendTyped(page, text) {
  await draft(page).fill(text);
  await panel(page).getByRole('button', { name: 'Send', exact: true }).click();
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

/** Pauses the page's clock: timers run only when the test moves time on. */
async function pauseClock(page) {
  const now = Date.now();
  await page.clock.install({ time: now });
  await page.clock.pauseAt(now + 1_000);
}

/** Adds a holding whose name carries a tab, as a broker might send it. */
function withTabbedName(app) {
  app.host.handleOp('portfolio.overview', async (_request, fromCore) => {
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
    assert.deepEqual(argsOf(app().host, 'speech_speak').map((args) => args.text), [SPOKEN_REPLY]);
    assert.deepEqual(
      await captions(page).getByRole('listitem').evaluateAll((items) => items.map((item) => item.getAttribute('aria-label'))),
      ['Your caption', 'Corvane caption'],
    );
    await captions(page).getByText('TCS moved 1.8% today', { exact: false }).waitFor();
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
    app().host.handleOp('voice.turn', () => new Promise(() => {}));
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
    app().host.handleOp('voice.live', async (request, fromCore) => {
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
    await openVoice(app(), page);
    await waitForPhase(page, 'Listening');
    await waitInPage(page, () => window.__graphs === 1, 'the first capture');
    // The capture's timers start once its graph runs.
    await new Promise((resolve) => setTimeout(resolve, 500));
    await page.clock.runFor(19_000);
    await new Promise((resolve) => setTimeout(resolve, 300));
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

describe('voice mode without the microphone', { skip: standinSkip }, () => {
  const app = appPerTest(signedIn, () => ({ fakeMicrophone: fixtures.tone }));

  it('says the microphone is off and still sends typed turns', async () => {
    const { page } = await openWorkspace(app());
    await openVoice(app(), page);
    await panel(page).getByRole('alert').filter({ hasText: REFUSED }).waitFor();
    assert.equal(await orbPhase(page), 'Error');
    assert.deepEqual(await axeViolations(page, PRESENCE), []);
    await sendTyped(page, 'open portfolio');
    await waitUntil(() => opCalls(app(), 'voice.turn').length === 1, 'the typed turn');
    assert.equal(opCalls(app(), 'voice.turn')[0].body.transcript, 'open portfolio');
    await captions(page).getByRole('listitem', { name: 'Corvane caption' }).waitFor();
    assert.equal(app().host.callsOf('speech_speak').length, 0);
    await panel(page).getByRole('link', { name: 'IT index closes higher' }).waitFor();
    await panel(page).getByText('Evidence 41', { exact: true }).waitFor();
    await panel(page).getByRole('region', { name: 'Sources' }).getByText('TCS change_pct 1.8 %').waitFor();
    assert.deepEqual(await axeViolations(page, PRESENCE), []);
    await keepScreenshot(page, 'voice-answer');

    // A citation opens only through the host, and a refusal is said.
    app().host.handle('open_external', () => {
      throw 'Links to this computer or the local network are not opened.';
    });
    await panel(page).getByRole('link', { name: 'IT index closes higher' }).click();
    await panel(page).getByRole('alert').filter({ hasText: 'This source could not be opened.' }).waitFor();
    assert.deepEqual(argsOf(app().host, 'open_external'), [{ url: 'https://www.example.com/markets/it-index' }]);
  });


  it('refuses an answer that is not research-only and shows the usage ceiling', async () => {
    let answer;
    app().host.handleOp('voice.turn', async (request, fromCore) => {
      const [status, data] = await fromCore();
      return answer(status, data);
    });
    const { page } = await openWorkspace(app(), { scenario: { default: { answers: { 'voice.turn': 'actions' } } } });
    await openVoice(app(), page);
    answer = (status, data) => [status, { ...data, policy: { research_only: false, transaction_capability: false } }];
    await sendTyped(page, 'open INFY');
    await panel(page).getByRole('alert').filter({ hasText: 'The voice response could not be verified. No action was applied.' }).waitFor();
    assert.equal(opCalls(app(), 'voice.actionReceipt').length, 0);
    assert.equal(await panel(page).getByRole('group', { name: 'Proposed actions' }).count(), 0);
    assert.equal(await captions(page).getByRole('listitem', { name: 'Corvane caption' }).count(), 0);
    assert.equal(await draft(page).inputValue(), 'open INFY');

    answer = () => {
      throw new CoreError('bad_status', 'control API returned HTTP 429', 429);
    };
    await panel(page).getByRole('button', { name: 'Send', exact: true }).click();
    await panel(page)
      .getByRole('alert')
      .filter({ hasText: 'The voice session reached its usage ceiling. Try again later, or type in Chat.' })
      .waitFor();
    assert.equal(opCalls(app(), 'voice.actionReceipt').length, 0);
  });

  it('closing during a turn cancels it, stops speech and ends the session; the late answer is dropped', async () => {
    let release;
    app().host.handleOp('voice.turn', (_request, fromCore) => new Promise((resolve) => (release = () => resolve(fromCore()))));
    const { page } = await openWorkspace(app());
    await openVoice(app(), page);
    await sendTyped(page, 'what moved TCS');
    await waitUntil(() => release !== undefined, 'the held turn');
    const before = app().host.calls.length;
    await panel(page).getByRole('button', { name: 'Close voice mode' }).click();
    await panel(page).waitFor({ state: 'detached' });
    await waitUntil(() => opCalls(app(), 'voice.sessionEnd').length === 1, 'the session end');
    const after = app().host.calls.slice(before).map((call) => (call.command === 'core_request' ? call.args.operation : call.command));
    for (const step of ['cancel_core_request', 'voice.abort', 'speech_stop', 'voice.sessionEnd']) assert.ok(after.includes(step), `${step} in ${after}`);
    assert.ok(after.indexOf('cancel_core_request') < after.indexOf('voice.sessionEnd'));
    release();
    await page.keyboard.press('Control+Shift+V');
    await panel(page).waitFor();
    await waitUntil(() => opCalls(app(), 'voice.sessionCreate').length === 2, 'the next session');
    assert.equal(await page.getByText('TCS moved 1.8% today', { exact: false }).count(), 0);
  });

  it('is driven by keys alone: the form, the answer and its actions, the confirmation, and closing', async () => {
    let turns = 0;
    app().host.handleOp('voice.turn', async (_request, fromCore) => {
      const [status, data] = await fromCore();
      turns += 1;
      // The clear first: the actions after the one awaiting confirmation stay for their buttons.
      const [open, clear] = data.client_actions;
      const navigate = { ...open, action_id: 'app_navigate', call_id: 'call-nav', arguments: { target: 'news' } };
      const actions = [clear, open, navigate].map((call) => ({ ...call, call_id: `${call.call_id}-${turns}` }));
      return [status, { ...data, client_actions: actions }];
    });
    const { page } = await openWorkspace(app(), { scenario: { default: { answers: { 'voice.turn': 'actions' } } } });
    await page.getByRole('heading', { level: 1 }).first().focus();
    const before = await focusedName(page);
    await openVoice(app(), page);
    assert.equal(await draft(page).evaluate((field) => field === document.activeElement), true);

    await page.keyboard.type('open INFY');
    await page.keyboard.press('Tab');
    assert.match(await focusedName(page), /^BUTTON\s+Send/);
    await page.keyboard.press('Enter');
    const confirmation = page.getByRole('dialog', { name: 'Action confirmation' });
    await confirmation.waitFor();
    await confirmation.getByText('Confirm chat_clear_history').waitFor();
    assert.equal(await confirmation.evaluate((element) => element.contains(document.activeElement)), true);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await confirmation.evaluate((element) => element.contains(document.activeElement)), true);
    assert.deepEqual(await axeViolations(page, PRESENCE), []);

    await page.keyboard.press('Escape');
    await confirmation.waitFor({ state: 'detached' });
    await waitUntil(() => opCalls(app(), 'voice.actionReceipt').length === 1, 'the cancellation receipt');
    assert.deepEqual(
      opCalls(app(), 'voice.actionReceipt').map((args) => [args.body.receipt.call_id, args.body.receipt.status, args.body.receipt.summary]),
      [['call-clear-1-1', 'denied', 'Cancelled']],
    );
    await panel(page).getByRole('region', { name: 'Action receipts' }).getByText('Cancelled').waitFor();
    await panel(page).getByRole('button', { name: 'Open holding', exact: true }).waitFor();
    assert.deepEqual(await axeViolations(page, PRESENCE), []);

    // Tab and Shift+Tab reach every control of the panel from its form.
    const reached = new Set();
    for (const key of ['Tab', 'Shift+Tab']) {
      await draft(page).focus();
      for (let i = 0; i < 8; i += 1) {
        await page.keyboard.press(key);
        reached.add((await focusedName(page)).replace(/\s+/g, ' ').trim());
      }
    }
    for (const name of ['BUTTON Stop voice Stop', 'BUTTON Close voice mode', 'BUTTON Read replies aloud on this computer', 'BUTTON Open holding', 'BUTTON Open section', 'BUTTON Corva']) {
      assert.ok([...reached].some((seen) => seen.startsWith(name)), `Tab reaches ${name}: ${[...reached].join(' | ').slice(0, 600)}`);
    }

    await draft(page).focus();
    await page.keyboard.press('Control+Shift+V');
    await panel(page).waitFor({ state: 'detached' });
    assert.equal(await focusedName(page), before);

    // Opened again, a new answer: Enter confirms the clear, which shows Chat.
    await openVoice(app(), page, 2);
    await page.keyboard.type('clear the chat');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await confirmation.waitFor();
    await page.keyboard.press('Enter');
    await confirmation.waitFor({ state: 'detached' });
    await waitUntil(() => opCalls(app(), 'voice.actionReceipt').length === 2, 'the confirmed receipt');
    assert.deepEqual(opCalls(app(), 'voice.actionReceipt')[1].body, {
      session_id: 'vs-standin-0001',
      receipt: { ...opCalls(app(), 'voice.actionReceipt')[1].body.receipt, call_id: 'call-clear-1-2', action_id: 'chat_clear_history', status: 'confirmed' },
    });
    await page.getByRole('main', { name: /chat/i }).first().waitFor();
    await page.keyboard.press('Control+Shift+V');
    await panel(page).waitFor({ state: 'detached' });
    assert.match(await focusedName(page), /^H1 /);
  });
});

describe('voice mode closed with a confirmation open', { skip: standinSkip }, () => {
  const app = appPerTest(signedIn);

  it('closes by its shortcut, leaves nothing inert, and gives the focus back', async () => {
    const { page } = await openWorkspace(app(), { scenario: { default: { answers: { 'voice.turn': 'actions' } } } });
    await page.getByRole('heading', { level: 1 }).first().focus();
    const before = await focusedName(page);
    const inert = () => page.evaluate(() => document.querySelectorAll('[inert]').length);
    const inertBefore = await inert();
    // Only the clear is proposed: it waits for the user.
    app().host.handleOp('voice.turn', async (_request, fromCore) => {
      const [status, data] = await fromCore();
      return [status, { ...data, client_actions: [data.client_actions[1]] }];
    });
    await openVoice(app(), page);
    await sendTyped(page, 'clear the chat');
    await page.getByRole('dialog', { name: 'Action confirmation' }).waitFor();
    assert.ok((await inert()) > inertBefore);
    await page.keyboard.press('Control+Shift+V');
    await panel(page).waitFor({ state: 'detached' });
    assert.equal(await inert(), inertBefore);
    assert.equal(await focusedName(page), before);
    await waitUntil(() => opCalls(app(), 'voice.sessionEnd').length === 1, 'the session end');
    assert.equal(opCalls(app(), 'voice.actionReceipt').length, 0);
  });
});

describe('voice mode with a slow turn, clock paused', { skip: standinSkip }, () => {
  const app = appPerTest(signedIn, () => ({ fakeMicrophone: fixtures.tone }));

  it('stops a turn after 30 s, cancelling it at the host and the core, and keeps the draft', async () => {
    app().host.handleOp('voice.turn', () => new Promise(() => {}));
    const { page } = await openWorkspace(app());
    await pauseClock(page);
    await openVoice(app(), page);
    await sendTyped(page, 'what moved TCS');
    await waitUntil(() => opCalls(app(), 'voice.turn').length === 1, 'the held turn');
    const [turn] = argsOf(app().host, 'core_request').filter((args) => args.operation === 'voice.turn');
    await page.clock.runFor(29_000);
    assert.equal(app().host.callsOf('cancel_core_request').length, 0);
    await page.clock.runFor(1_000);
    await panel(page).getByRole('alert').filter({ hasText: TIMED_OUT }).waitFor();
    assert.deepEqual(argsOf(app().host, 'cancel_core_request'), [{ requestId: turn.requestId }]);
    await waitUntil(() => opCalls(app(), 'voice.abort').length === 1, 'the abort');
    assert.deepEqual(opCalls(app(), 'voice.abort')[0].body, { session_id: 'vs-standin-0001', turn_id: turn.body.turn_id });
    assert.equal(await draft(page).inputValue(), 'what moved TCS');
  });
});
