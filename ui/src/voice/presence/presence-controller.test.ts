import { afterEach, describe, expect, it, vi } from 'vitest';
import { action, answerFor, rig } from '../../../tests/support/voice-presence-rig';
import type { VoiceClientAction } from '../../ops/schemas/voice';
import { MIC_REFUSED_TEXT } from '../capture/microphone';
import { liveUnavailableNote } from './voice-texts';

afterEach(() => {
  vi.useRealTimers();
});

describe('opening voice mode', () => {
  it('asks the host, makes one session, and shows a refused microphone while typed turns still go out', async () => {
    const r = rig();
    await r.controller.open();
    await vi.waitFor(() => expect(r.controller.getView().error).toBe(MIC_REFUSED_TEXT));
    expect(r.log).toEqual(['bootstrap', 'voice_live_prepare', 'secret_status', 'voice.sessionCreate', 'microphone']);
    expect(r.controller.getView().listeningWanted).toBe(false);

    r.draft = '  open portfolio ';
    await r.controller.send();
    expect(r.log.slice(-2)).toEqual(['voice.context', 'voice.turn open portfolio']);
    expect(r.captions()).toEqual(['You: open portfolio', 'Corvane: TCS rose 2%.']);
    expect(r.controller.getView()).toMatchObject({ error: null, busy: false });
    expect(r.draft).toBe('');
    // The refused microphone is not asked again after the turn.
    expect(r.log.filter((e) => e === 'microphone')).toHaveLength(1);
  });

  it('opening again (the connection or the microphone changed) ends the session before making the next', async () => {
    const r = rig({ localSpeech: false });
    await r.controller.open();
    r.draft = 'first';
    await r.controller.send();
    await r.controller.open();
    expect(r.log.filter((e) => e.startsWith('voice.session'))).toEqual(['voice.sessionCreate', 'voice.sessionEnd s-1', 'voice.sessionCreate']);
    expect(r.captions()).toEqual(['You: first', 'Corvane: TCS rose 2%.']);
    await r.controller.close();
    await r.controller.close();
    expect(r.log.filter((e) => e === 'voice.sessionEnd s-1')).toHaveLength(2);
  });

  it.each([
    ['I need a company name.', ['You: which one']],
    ['I need a company name', ['You: which one', 'Corvane: I need a company name']],
  ])('an answer %j is captioned as %j', async (display_text, captions) => {
    const r = rig({ turn: async (request) => answerFor(request, { display_text }) });
    await r.controller.open();
    r.draft = 'which one';
    await r.controller.send();
    expect(r.captions()).toEqual(captions);
  });

  it('falls back to local listening when the live recogniser cannot connect', async () => {
    const r = rig({
      transport: { type: 'gemini_live', gemini_live_available: true, reason: null, privacy: 'Audio goes to Google.' },
      live: async () => ({ ok: false, events: [], reason: 'connect_failed' }),
    });
    await r.controller.open();
    await vi.waitFor(() => expect(r.log).toContain('microphone'));
    expect(r.frames[0]).toEqual({ session_id: 's-1', pcm: '', sample_rate: 16000, channels: 1, end: false });
    expect(r.controller.getView()).toMatchObject({ live: 'off', privacy: null, transportNote: liveUnavailableNote(true) });
  });
});

describe('a turn', () => {
  it('closing while it runs cancels it, stops speech, ends the session, and drops the late answer', async () => {
    let release: () => void = () => {};
    const r = rig({ turn: (request) => new Promise((resolve) => (release = () => resolve(answerFor(request)))) });
    await r.controller.open();
    r.draft = 'what moved';
    const sent = r.controller.send();
    await vi.waitFor(() => expect(r.log).toContain('voice.turn what moved'));
    await r.controller.close();
    expect(r.log.slice(r.log.indexOf('voice.turn what moved') + 1)).toEqual([
      'cancel_core_request 501',
      'voice.abort s-1 turn-1',
      'speech_stop',
      'voice.sessionEnd s-1',
    ]);
    release();
    await sent;
    expect(r.captions()).toEqual(['You: what moved']);
  });

  it('is stopped by the watchdog after 30 s with its notice, and the draft keeps the text', async () => {
    vi.useFakeTimers();
    const r = rig({ turn: () => new Promise(() => {}) });
    await r.controller.open();
    r.draft = 'slow one';
    const sent = r.controller.send();
    await vi.advanceTimersByTimeAsync(29_999);
    expect(r.controller.getView().timedOut).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await sent;
    expect(r.controller.getView()).toMatchObject({ timedOut: true, busy: false, status: null });
    expect(r.log).toContain('voice.abort s-1 turn-1');
    expect(r.draft).toBe('slow one');
  });

  it('is spoken when read aloud is on, and the panel speaks until the host answers', async () => {
    let finish: () => void = () => {};
    const r = rig({ speak: () => new Promise<void>((resolve) => (finish = resolve)) });
    await r.controller.open();
    r.controller.setReadAloud(true);
    r.draft = 'what moved';
    const sent = r.controller.send();
    await vi.waitFor(() => expect(r.controller.getView().speaking).toBe(true));
    expect(r.log).toContain('speech_speak TCS rose two percent.');
    r.controller.onPulse({ kind: 'start' });
    expect(r.controller.getView().pulse).toBe(1);
    finish();
    await sent;
    expect(r.controller.getView()).toMatchObject({ speaking: false, busy: false, pulse: 0 });
  });
});

describe("an answer's actions", () => {
  const proposing = (actions: VoiceClientAction[]) => rig({ turn: async (request) => answerFor(request, { client_actions: actions }) });

  it('run in order until one needs confirmation, which runs only once confirmed', async () => {
    const r = proposing([action('app_navigate', 'c1', { target: 'portfolio' }), action('chat_clear_history', 'c2'), action('app_navigate', 'c3', { target: 'news' })]);
    await r.controller.open();
    r.draft = 'tidy up';
    await r.controller.send();
    expect(r.executed).toEqual(['app_navigate']);
    expect(r.controller.getView().confirmation?.call_id).toBe('c2');
    await r.controller.confirm();
    expect(r.executed).toEqual(['app_navigate', 'chat_clear_history']);
    expect(r.receipts.map((x) => [x.call_id, x.status, x.summary])).toEqual([
      ['c1', 'executed', 'Ran app_navigate.'],
      ['c2', 'confirmed', 'Ran chat_clear_history.'],
    ]);
    expect(r.controller.getView()).toMatchObject({ confirmation: null, busy: false, applying: false });
    expect([...r.controller.getView().handled].sort()).toEqual(['c1', 'c2']);
    expect(r.controller.getView().receipts).toEqual(['Ran chat_clear_history.', 'Ran app_navigate.']);
  });

  it('run when the session came from a later turn after the opening could not make one', async () => {
    const r = rig({ failedSessions: 1, turn: async (request) => answerFor(request, { client_actions: [action('app_navigate', 'c1', { target: 'news' })] }) });
    await r.controller.open();
    expect(r.controller.getView().error).toBe('The local core is still starting. Your last request is kept here to copy or retry.');
    r.draft = 'open news';
    await r.controller.send();
    expect(r.executed).toEqual(['app_navigate']);
    expect(r.receipts.map((x) => x.status)).toEqual(['executed']);
  });

  it('a cancelled confirmation is reported denied and never runs, and its button is then handled', async () => {
    const r = proposing([action('portfolio_sync', 'c9')]);
    await r.controller.open();
    r.draft = 'refresh';
    await r.controller.send();
    await r.controller.cancel();
    expect(r.executed).toEqual([]);
    expect(r.receipts.map((x) => [x.call_id, x.status, x.summary])).toEqual([['c9', 'denied', 'Cancelled']]);
    expect(r.controller.getView().handled.has('c9')).toBe(true);
    await r.controller.applyFromButton(action('portfolio_sync', 'c9'));
    expect(r.receipts.map((x) => x.status)).toEqual(['denied', 'duplicate']);
    expect(r.executed).toEqual([]);
  });
});
