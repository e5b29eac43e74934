// The global keyboard map as pure decisions: which action a key press asks
// for in the current state, or null when the key is left to the page.
import type { Phase, Surface, WorkspaceTab } from '../../store/surfaces';
import { isWorkspaceTab, WORKSPACE_TABS } from '../../store/surfaces';

export interface KeyInput {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  altGraph: boolean;
}

export interface KeyContext {
  phase: Phase;
  dialogOpen: boolean;
  voiceOpen: boolean;
  connected: boolean;
  selection: Surface;
  /** The focus is in a text field or an editable element. */
  inTextField: boolean;
}

export type ZoomStep = 'in' | 'out' | 'reset';

export type KeyAction =
  | { kind: 'check-updates' }
  | { kind: 'toggle-side-column'; tab: WorkspaceTab }
  | { kind: 'show'; surface: Surface }
  | { kind: 'new-chat' }
  | { kind: 'toggle-voice' }
  | { kind: 'palette' }
  | { kind: 'settings' }
  | { kind: 'zoom'; step: ZoomStep }
  | { kind: 'refresh' };

const DIGIT_SURFACES: readonly Surface[] = [...WORKSPACE_TABS, 'news', 'settings'];

/** Ctrl, held without the Super key and without AltGr. */
export const primaryHeld = (input: KeyInput): boolean => input.ctrlKey && !input.metaKey && !input.altGraph;

const letter = (input: KeyInput, name: string): boolean =>
  input.key.toLowerCase() === name || input.code === `Key${name.toUpperCase()}`;

function zoomStep(input: KeyInput): ZoomStep | null {
  if (input.key === '+' || input.key === '=') return 'in';
  if (input.key === '-') return 'out';
  if (input.key === '0') return 'reset';
  return null;
}

/** Ctrl+1…6 by the typed digit or by the digit key's code, so other layouts work too. */
function digitSurface(input: KeyInput): Surface | null {
  for (let digit = 1; digit <= DIGIT_SURFACES.length; digit++) {
    if (input.key === String(digit) || input.code === `Digit${digit}`) return DIGIT_SURFACES[digit - 1] ?? null;
  }
  return null;
}

export function keyAction(input: KeyInput, ctx: KeyContext): KeyAction | null {
  const primary = primaryHeld(input);
  if (primary && letter(input, 'u') && !input.altKey && !input.shiftKey) return { kind: 'check-updates' };
  if (ctx.phase !== 'shell') return null;

  const voiceKey = primary && input.shiftKey && letter(input, 'v');
  const zoom = primary ? zoomStep(input) : null;
  if (ctx.dialogOpen) {
    if (zoom) return { kind: 'zoom', step: zoom };
    if (voiceKey && ctx.voiceOpen) return { kind: 'toggle-voice' };
    return null;
  }

  if (primary && input.altKey && !input.shiftKey && letter(input, 's')) {
    const tab = ctx.selection;
    return isWorkspaceTab(tab) && tab !== 'market' ? { kind: 'toggle-side-column', tab } : null;
  }
  if (!primary) return null;

  if (!input.altKey && !input.shiftKey) {
    const surface = digitSurface(input);
    if (surface) return { kind: 'show', surface };
  }
  if (letter(input, 'n') && !input.shiftKey && !input.altKey) return { kind: 'new-chat' };
  if (voiceKey) {
    if (!ctx.voiceOpen && ctx.inTextField) return null;
    return ctx.connected || ctx.voiceOpen ? { kind: 'toggle-voice' } : null;
  }
  if (letter(input, 'k')) return { kind: 'palette' };
  if (input.key === ',') return { kind: 'settings' };
  if (zoom) return { kind: 'zoom', step: zoom };
  if (letter(input, 'u')) return { kind: 'check-updates' };
  if (letter(input, 'r') && !input.shiftKey) return ctx.connected ? { kind: 'refresh' } : null;
  return null;
}

export interface EscapeContext {
  phase: Phase;
  showPalette: boolean;
  selection: Surface;
  researchOpen: boolean;
}

export type EscapeAction = 'close-palette' | 'close-research' | 'back';

export function escapeAction(ctx: EscapeContext): EscapeAction | null {
  if (ctx.phase !== 'shell') return null;
  if (ctx.showPalette) return 'close-palette';
  if (ctx.selection === 'research' && ctx.researchOpen) return 'close-research';
  if (isWorkspaceTab(ctx.selection)) return null;
  return 'back';
}

/** Ctrl+Alt+I asks the research screens for the current dossier's evidence inputs. */
export function isSupplyDataKey(input: KeyInput, phase: Phase, dialogOpen: boolean): boolean {
  return phase === 'shell' && !dialogOpen && primaryHeld(input) && input.altKey && !input.shiftKey && letter(input, 'i');
}

/** F5, and Ctrl+R without Super and Alt, would reload the page. */
export function isReloadKey(input: KeyInput): boolean {
  if (input.key === 'F5') return true;
  return input.ctrlKey && !input.metaKey && !input.altKey && letter(input, 'r');
}
