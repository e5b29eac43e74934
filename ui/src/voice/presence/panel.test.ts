import { describe, expect, it } from 'vitest';
import { citationView, sourceLines } from './answer-lines';
import { microphoneMark, orbPhase, panelState, PANEL_STATE_LABELS, type PanelFlags } from './panel-state';
import { CORE_STARTING, GOOGLE_DISCLOSURE, keyMissingNote, LLM_KEY_MISSING, localNote, panelNotice, TURN_TIMED_OUT, type NoticeInputs } from './voice-texts';

const flags = (set: Partial<PanelFlags>): PanelFlags => ({
  error: false,
  confirming: false,
  speaking: false,
  transcribing: false,
  listening: false,
  busy: false,
  live: 'off',
  ...set,
});

describe('the panel state', () => {
  it.each<[Partial<PanelFlags>, string]>([
    [{ error: true, confirming: true, speaking: true }, 'error'],
    [{ confirming: true, speaking: true }, 'awaitingConfirmation'],
    [{ speaking: true, transcribing: true }, 'speaking'],
    [{ transcribing: true, listening: true }, 'transcribing'],
    [{ listening: true, busy: true }, 'listening'],
    [{ busy: true, live: 'listening' }, 'thinking'],
    [{}, 'idle'],
    [{ live: 'connecting' }, 'connecting'],
    [{ live: 'transcribing' }, 'transcribing'],
  ])('%o is %s', (set, state) => {
    expect(panelState(flags(set))).toBe(state);
  });

  it.each<[Parameters<typeof orbPhase>, string, string]>([
    [['error', false, 0], 'error', 'Microphone idle'],
    [['awaitingConfirmation', false, 0], 'confirming', 'Microphone active'],
    [['interrupted', false, 0], 'idle', 'Microphone idle'],
    [['closed', false, 0], 'idle', 'Microphone idle'],
    [['thinking', true, 3], 'researching', 'Microphone active'],
    [['thinking', false, 3], 'verifying', 'Microphone active'],
    [['thinking', false, 0], 'thinking', 'Microphone active'],
    [['listening', false, 0], 'listening', 'Microphone active'],
    [['connecting', false, 0], 'connecting', 'Microphone idle'],
  ])('%o: orb %s, %s', (args, phase, mark) => {
    expect(orbPhase(...args)).toBe(phase);
    expect(microphoneMark(args[0])).toBe(mark);
  });

  it('labels the awaiting state', () => {
    expect(PANEL_STATE_LABELS.awaitingConfirmation).toBe('Confirmation needed');
  });
});

describe('the notice', () => {
  const none: NoticeInputs = { error: null, connected: true, llmKeyMissing: false, timedOut: false, displayText: null, transportNote: null };
  it.each<[Partial<NoticeInputs>, string | null]>([
    [{ error: 'Voice mode is turned off.', llmKeyMissing: true }, 'Voice mode is turned off.'],
    [{ error: 'Voice mode is turned off.', connected: false }, CORE_STARTING],
    [{ llmKeyMissing: true, timedOut: true }, LLM_KEY_MISSING],
    [{ timedOut: true }, 'That took too long, so it was stopped. Ask again or type in Chat.'],
    [{ displayText: 'I need a company name.' }, 'I need a company name.'],
    [{ displayText: 'I need a company name' }, null],
    [
      { displayText: 'I am not able to answer that. I am only your corvane. I can only answer your portfolio-based questions.' },
      'I am not able to answer that. I am only your corvane. I can only answer your portfolio-based questions.',
    ],
    [{ displayText: 'I am not able to answer that. I am only your Corvane. I can only answer your portfolio-based questions.' }, null],
    [{ transportNote: GOOGLE_DISCLOSURE }, null],
    [{ transportNote: 'Gemini Live could not connect. Type your question below.' }, 'Gemini Live could not connect. Type your question below.'],
    [{}, null],
  ])('%o shows %j', (set, notice) => {
    expect(panelNotice({ ...none, ...set })).toBe(notice);
  });

  it('keeps the texts that depend on local speech', () => {
    expect(TURN_TIMED_OUT).toBe('That took too long, so it was stopped. Ask again or type in Chat.');
    expect(localNote(false)).toBeNull();
    expect(localNote(true)).toMatch(/^Microphone and spoken replies run locally on Linux\. /);
    expect(keyMissingNote(false)).toBe(
      "Corva Live couldn't start on your account. You can add your own Gemini Live key in Settings → Models. Until then, type your question below.",
    );
  });
});

describe('answer lines', () => {
  it('shows the first four data points with their freshness word', () => {
    const lines = sourceLines([
      { subject: 'TCS', field: 'last_price', value: 3_912.5, unit: 'INR', source: 'NSE', freshness: 'realtime' },
      { subject: 'TCS', field: 'pe  ratio', value: null, unit: '', source: 'core', freshness: 'last_close' },
      { subject: 'INFY', field: 'eps', value: '61', unit: 'INR', source: 'filing', freshness: 'toString' },
      { subject: 'INFY', field: 'roe', value: 0.3, unit: '%', source: 'x', freshness: 'stale' },
      { subject: 'WIPRO', field: 'roe', value: 1, unit: '%', source: 'x', freshness: 'cached' },
    ]);
    expect(lines).toEqual([
      { text: 'TCS 3912.5 INR', freshness: 'live', source: 'NSE' },
      { text: 'TCS pe ratio —', freshness: 'last close', source: 'core' },
      { text: 'INFY eps 61 INR', freshness: 'unavailable', source: 'filing' },
      { text: 'INFY roe 0.3 %', freshness: 'stale', source: 'x' },
    ]);
  });

  it.each<[Parameters<typeof citationView>[0], number, ReturnType<typeof citationView>]>([
    [{ url: 'https://example.com/a', title: 'Filing' }, 0, { kind: 'link', url: 'https://example.com/a', label: 'Filing' }],
    [{ url: 'http://example.com' }, 0, { kind: 'link', url: 'http://example.com', label: 'Open source' }],
    [{ url: 'javascript:alert(1)', title: 'Bad' }, 0, { kind: 'text', label: 'Bad' }],
    [{ url: 'file:///etc/passwd' }, 1, { kind: 'text', label: 'Evidence 2' }],
    [{ receipt_id: 42 }, 0, { kind: 'text', label: 'Evidence 42' }],
    [{ receipt_id: 'r-7' }, 0, { kind: 'text', label: 'Evidence r-7' }],
    [{}, 2, { kind: 'text', label: 'Evidence 3' }],
  ])('citation %o at %i', (citation, index, view) => {
    expect(citationView(citation, index)).toEqual(view);
  });
});
