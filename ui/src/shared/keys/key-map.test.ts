import { describe, expect, it } from 'vitest';
import {
  escapeAction,
  isReloadKey,
  isSupplyDataKey,
  keyAction,
  type EscapeContext,
  type KeyContext,
  type KeyInput,
} from './key-map';

const key = (spec: string, code = ''): KeyInput => {
  const parts = spec.split('+');
  const name = parts.pop() ?? '';
  return {
    key: name === 'plus' ? '+' : name,
    code,
    ctrlKey: parts.includes('Ctrl'),
    altKey: parts.includes('Alt'),
    shiftKey: parts.includes('Shift'),
    metaKey: parts.includes('Super'),
    altGraph: parts.includes('AltGr'),
  };
};

const shell: KeyContext = {
  phase: 'shell',
  dialogOpen: false,
  voiceOpen: false,
  connected: true,
  selection: 'chat',
  inTextField: false,
};

describe('keyboard map', () => {
  it.each<[string, KeyInput, Partial<KeyContext>, ReturnType<typeof keyAction>]>([
    ['Ctrl+U in setup checks', key('Ctrl+u'), { phase: 'setup' }, { kind: 'check-updates' }],
    ['Ctrl+3 in setup does nothing', key('Ctrl+3'), { phase: 'setup' }, null],
    ['Ctrl+1 shows research', key('Ctrl+1'), {}, { kind: 'show', surface: 'research' }],
    ['Ctrl+4 shows market', key('Ctrl+4'), {}, { kind: 'show', surface: 'market' }],
    ['Ctrl+5 shows news', key('Ctrl+5'), {}, { kind: 'show', surface: 'news' }],
    ['Ctrl+6 shows settings', key('Ctrl+6'), {}, { kind: 'show', surface: 'settings' }],
    ['AZERTY Ctrl+& by the digit code shows research', key('Ctrl+&', 'Digit1'), {}, { kind: 'show', surface: 'research' }],
    ['Ctrl+7 does nothing', key('Ctrl+7', 'Digit7'), {}, null],
    ['AltGr+1 does nothing', key('Ctrl+Alt+AltGr+1', 'Digit1'), {}, null],
    ['Super+Ctrl+1 does nothing', key('Super+Ctrl+1'), {}, null],
    ['Ctrl+Shift+1 does nothing', key('Ctrl+Shift+!', 'Digit1'), {}, null],
    ['a dialog keeps Ctrl+K', key('Ctrl+k'), { dialogOpen: true }, null],
    ['a dialog lets Ctrl+= zoom', key('Ctrl+='), { dialogOpen: true }, { kind: 'zoom', step: 'in' }],
    ['a dialog lets Ctrl+0 reset', key('Ctrl+0'), { dialogOpen: true }, { kind: 'zoom', step: 'reset' }],
    ['a dialog keeps Ctrl+Shift+V while voice is closed', key('Ctrl+Shift+V'), { dialogOpen: true }, null],
    ['a dialog passes Ctrl+Shift+V while voice is open', key('Ctrl+Shift+V'), { dialogOpen: true, voiceOpen: true }, { kind: 'toggle-voice' }],
    ['Ctrl+K opens the palette', key('Ctrl+k'), {}, { kind: 'palette' }],
    ['Ctrl+, opens settings', key('Ctrl+,'), {}, { kind: 'settings' }],
    ['Ctrl++ zooms in', key('Ctrl+Shift+plus'), {}, { kind: 'zoom', step: 'in' }],
    ['Ctrl+- zooms out', key('Ctrl+-'), {}, { kind: 'zoom', step: 'out' }],
    ['Ctrl+N starts a chat', key('Ctrl+n'), {}, { kind: 'new-chat' }],
    ['Ctrl+Shift+N does nothing', key('Ctrl+Shift+N'), {}, null],
    ['Ctrl+Shift+V in a text field is left to the field', key('Ctrl+Shift+V'), { inTextField: true }, null],
    ['Ctrl+Shift+V in a text field closes an open overlay', key('Ctrl+Shift+V'), { inTextField: true, voiceOpen: true }, { kind: 'toggle-voice' }],
    ['Ctrl+Shift+V while disconnected does nothing', key('Ctrl+Shift+V'), { connected: false }, null],
    ['Ctrl+Shift+V toggles voice', key('Ctrl+Shift+V'), {}, { kind: 'toggle-voice' }],
    ['Ctrl+Shift+U checks', key('Ctrl+Shift+U'), {}, { kind: 'check-updates' }],
    ['Ctrl+Alt+U checks', key('Ctrl+Alt+u'), {}, { kind: 'check-updates' }],
    ['Ctrl+Shift+U in setup does nothing', key('Ctrl+Shift+U'), { phase: 'setup' }, null],
    ['Ctrl+R refreshes while connected', key('Ctrl+r'), {}, { kind: 'refresh' }],
    ['Ctrl+R while disconnected does nothing', key('Ctrl+r'), { connected: false }, null],
    ['Ctrl+Alt+S toggles the chat list', key('Ctrl+Alt+s', 'KeyS'), {}, { kind: 'toggle-side-column', tab: 'chat' }],
    ['Ctrl+Alt+S on market does nothing', key('Ctrl+Alt+s', 'KeyS'), { selection: 'market' }, null],
    ['Ctrl+Alt+S on news does nothing', key('Ctrl+Alt+s', 'KeyS'), { selection: 'news' }, null],
    ['Ctrl+Alt+Shift+S does nothing', key('Ctrl+Alt+Shift+S', 'KeyS'), {}, null],
    ['a plain letter does nothing', key('k'), {}, null],
  ])('%s', (_name, input, context, expected) => {
    expect(keyAction(input, { ...shell, ...context })).toEqual(expected);
  });
});

describe('Escape', () => {
  const base: EscapeContext = { phase: 'shell', showPalette: false, selection: 'chat', researchOpen: false };
  it.each<[string, Partial<EscapeContext>, ReturnType<typeof escapeAction>]>([
    ['closes the palette first', { showPalette: true, selection: 'news' }, 'close-palette'],
    ['closes an open dossier on the research tab', { selection: 'research', researchOpen: true }, 'close-research'],
    ['does nothing on a workspace tab', { selection: 'portfolio', researchOpen: true }, null],
    ['returns from news', { selection: 'news' }, 'back'],
    ['returns from settings', { selection: 'settings' }, 'back'],
    ['does nothing outside the shell', { phase: 'setup', selection: 'news' }, null],
  ])('%s', (_name, context, expected) => {
    expect(escapeAction({ ...base, ...context })).toBe(expected);
  });
});

describe('extra keys and page guards', () => {
  it.each<[string, KeyInput, boolean]>([
    ['F5', key('F5'), true],
    ['Ctrl+R', key('Ctrl+r'), true],
    ['Ctrl+Shift+R', key('Ctrl+Shift+R'), true],
    ['Ctrl+Alt+R', key('Ctrl+Alt+r'), false],
    ['Super+Ctrl+R', key('Super+Ctrl+r'), false],
    ['R', key('r'), false],
  ])('%s reloads: %s', (_name, input, reload) => {
    expect(isReloadKey(input)).toBe(reload);
  });

  it.each<[string, KeyInput, 'shell' | 'setup', boolean, boolean]>([
    ['Ctrl+Alt+I in the shell', key('Ctrl+Alt+i', 'KeyI'), 'shell', false, true],
    ['with a dialog open', key('Ctrl+Alt+i', 'KeyI'), 'shell', true, false],
    ['in setup', key('Ctrl+Alt+i', 'KeyI'), 'setup', false, false],
    ['with Shift', key('Ctrl+Alt+Shift+I', 'KeyI'), 'shell', false, false],
  ])('supply data: %s', (_name, input, phase, dialog, expected) => {
    expect(isSupplyDataKey(input, phase, dialog)).toBe(expected);
  });
});
