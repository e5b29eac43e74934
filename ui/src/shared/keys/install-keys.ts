// The window's key listeners: the keyboard map, Escape and the extra keys.
import type { QueryClient } from '@tanstack/react-query';
import type { AppStore } from '../../store/app-store';
import { escapeAction, isSupplyDataKey, keyAction, type KeyAction, type KeyInput } from './key-map';

export const SUPPLY_DATA_EVENT = 'corvane:supply-data';

export interface KeyDeps {
  store: AppStore;
  queryClient: QueryClient;
  checkForUpdates(): void;
  dialogOpen(): boolean;
  isComposing(event: KeyboardEvent): boolean;
}

export function keyInput(event: KeyboardEvent): KeyInput {
  return {
    key: event.key,
    code: event.code,
    ctrlKey: event.ctrlKey,
    altKey: event.altKey,
    shiftKey: event.shiftKey,
    metaKey: event.metaKey,
    altGraph: typeof event.getModifierState === 'function' && event.getModifierState('AltGraph'),
  };
}

export function isTextField(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLTextAreaElement) return true;
  if (element instanceof HTMLInputElement) {
    return !['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit'].includes(element.type);
  }
  return element instanceof HTMLElement && element.isContentEditable;
}

function perform(action: KeyAction, deps: KeyDeps): void {
  const state = deps.store.getState();
  switch (action.kind) {
    case 'check-updates':
      deps.checkForUpdates();
      return;
    case 'toggle-side-column':
      state.toggleSideColumn(action.tab);
      return;
    case 'show':
      state.show(action.surface);
      return;
    case 'new-chat':
      state.newChat();
      deps.store.getState().focusComposer();
      return;
    case 'toggle-voice':
      state.setVoiceOpen(!state.voiceOpen);
      return;
    case 'palette':
      state.setShowPalette(true);
      return;
    case 'settings':
      state.select('settings');
      return;
    case 'zoom':
      if (action.step === 'in') state.zoomIn();
      else if (action.step === 'out') state.zoomOut();
      else state.resetZoom();
      return;
    case 'refresh':
      if (state.selection === 'news') state.requestNewsUpdate();
      else void deps.queryClient.invalidateQueries();
      return;
  }
}

/** Installs every listener; answers the function that removes them. */
export function installKeys(deps: KeyDeps, target: Window = window): () => void {
  const onMapKey = (event: KeyboardEvent) => {
    if (deps.isComposing(event)) return;
    const state = deps.store.getState();
    const action = keyAction(keyInput(event), {
      phase: state.phase,
      dialogOpen: deps.dialogOpen(),
      voiceOpen: state.voiceOpen,
      connected: state.conn === 'connected',
      selection: state.selection,
      inTextField: isTextField(document.activeElement),
    });
    if (!action) return;
    event.preventDefault();
    perform(action, deps);
  };

  const onEscape = (event: KeyboardEvent) => {
    if (event.key !== 'Escape' || event.defaultPrevented || deps.isComposing(event)) return;
    const state = deps.store.getState();
    const action = escapeAction({
      phase: state.phase,
      showPalette: state.showPalette,
      selection: state.selection,
      researchOpen: state.researchOpenSubject !== null || state.ipoOpenOfferingID !== null,
    });
    if (!action) return;
    event.preventDefault();
    if (action === 'close-palette') state.setShowPalette(false);
    else if (action === 'close-research') {
      state.openResearchSubject(null);
      deps.store.getState().openIPO(null);
    } else state.returnToWorkspace();
  };

  const onExtraKey = (event: KeyboardEvent) => {
    if (deps.isComposing(event)) return;
    if (!isSupplyDataKey(keyInput(event), deps.store.getState().phase, deps.dialogOpen())) return;
    event.preventDefault();
    target.dispatchEvent(new Event(SUPPLY_DATA_EVENT));
  };

  const keyListeners = [onMapKey, onEscape, onExtraKey];
  for (const listener of keyListeners) target.addEventListener('keydown', listener);
  return () => {
    for (const listener of keyListeners) target.removeEventListener('keydown', listener);
  };
}
