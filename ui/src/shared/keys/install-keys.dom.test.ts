import { QueryClient } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installKeys, SUPPLY_DATA_EVENT } from './install-keys';
import { installPageGuards } from './page-guards';
import { createAppStore, type AppStore } from '../../store/app-store';
import { isComposing } from '../../ui/composition';

let store: AppStore;
let stops: (() => void)[] = [];
let checks = 0;

beforeEach(() => {
  document.body.textContent = '';
  store = createAppStore({ storage: null });
  store.getState().setPhase('shell');
  store.getState().setConn('connected', 'ready');
  checks = 0;
  stops = [
    installKeys({
      store,
      queryClient: new QueryClient(),
      checkForUpdates: () => (checks += 1),
      dialogOpen: () => false,
      isComposing,
    }),
    installPageGuards(),
  ];
});
afterEach(() => {
  for (const stop of stops) stop();
  vi.useRealTimers();
});

function press(init: KeyboardEventInit, target: EventTarget = window): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

describe('installed keys', () => {
  it('handles a shortcut and keeps it from the page', () => {
    const event = press({ key: '3', code: 'Digit3', ctrlKey: true });
    expect(event.defaultPrevented).toBe(true);
    expect(store.getState().selection).toBe('portfolio');
  });

  it('ignores key code 229 within 500 ms of a composition, and not after', () => {
    vi.useFakeTimers();
    window.dispatchEvent(new CompositionEvent('compositionend'));
    vi.advanceTimersByTime(499);
    press({ key: '1', code: 'Digit1', ctrlKey: true, keyCode: 229 } as KeyboardEventInit);
    expect(store.getState().selection).toBe('chat');
    vi.advanceTimersByTime(2);
    press({ key: '1', code: 'Digit1', ctrlKey: true, keyCode: 229 } as KeyboardEventInit);
    expect(store.getState().selection).toBe('research');
  });

  it('Escape returns from news; Ctrl+U checks in any phase; Ctrl+Alt+I asks for the inputs', () => {
    store.getState().select('news');
    press({ key: 'Escape' });
    expect(store.getState().selection).toBe('chat');
    store.getState().setPhase('setup');
    press({ key: 'u', code: 'KeyU', ctrlKey: true });
    expect(checks).toBe(1);
    store.getState().setPhase('shell');
    const asked = vi.fn();
    window.addEventListener(SUPPLY_DATA_EVENT, asked);
    press({ key: 'i', code: 'KeyI', ctrlKey: true, altKey: true });
    window.removeEventListener(SUPPLY_DATA_EVENT, asked);
    expect(asked).toHaveBeenCalledTimes(1);
  });

  it('leaves Ctrl+Shift+V to a focused text field while voice is closed', () => {
    const field = document.createElement('input');
    document.body.append(field);
    field.focus();
    const event = press({ key: 'V', code: 'KeyV', ctrlKey: true, shiftKey: true }, field);
    expect(event.defaultPrevented).toBe(false);
    expect(store.getState().voiceOpen).toBe(false);
  });
});

describe('page guards', () => {
  it.each([
    ['F5', { key: 'F5' }, true],
    ['Ctrl+R while disconnected', { key: 'r', code: 'KeyR', ctrlKey: true }, true],
    ['Ctrl+Alt+R', { key: 'r', code: 'KeyR', ctrlKey: true, altKey: true }, false],
  ])('%s is kept from reloading: %s', (_name, init, prevented) => {
    store.getState().setConn('disconnected');
    expect(press(init).defaultPrevented).toBe(prevented);
  });

  it.each([
    ['an input', 'input', false],
    ['a text area', 'textarea', false],
    ['plain text', 'p', true],
  ])('the context menu over %s is suppressed: %s', (_name, tag, suppressed) => {
    const element = document.createElement(tag);
    document.body.append(element);
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    element.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(suppressed);
  });
});
