export type Platform = 'macos' | 'windows' | 'linux';

export function detectPlatform(nav: Pick<Navigator, 'platform' | 'userAgent'> = navigator): Platform {
  const text = `${nav.platform} ${nav.userAgent}`;
  if (text.includes('Mac')) return 'macos';
  if (text.includes('Win')) return 'windows';
  return 'linux';
}

export const platform: Platform = typeof navigator === 'undefined' ? 'linux' : detectPlatform();

/** How texts name the user's machine. */
export function devicePhrase(os: Platform = platform): string {
  return os === 'macos' ? 'this Mac' : 'this computer';
}

const GLYPHS: Readonly<Record<string, string>> = {
  '⌘': 'Ctrl+',
  '⌥': 'Alt+',
  '⇧': 'Shift+',
  '⌃': 'Ctrl+',
  '↵': 'Enter',
  '↩': 'Enter',
};

/** A shortcut written with ⌘ ⌥ ⇧ ⌃ ↵ ↩, in this platform's words: "⌘⇧V" → "Ctrl+Shift+V". */
export function shortcutLabel(shortcut: string, os: Platform = platform): string {
  if (os === 'macos') return shortcut;
  return [...shortcut].map((ch) => GLYPHS[ch] ?? ch).join('');
}

/** The primary modifier: Ctrl, held without the Super key and without AltGr. */
export function isPrimaryModifier(event: Pick<KeyboardEvent, 'ctrlKey' | 'metaKey' | 'getModifierState'>): boolean {
  return event.ctrlKey && !event.metaKey && !event.getModifierState('AltGraph');
}

/** Writes the platform to the root element at load, for the style sheet. */
export function markPlatform(root: HTMLElement = document.documentElement): void {
  root.dataset['os'] = platform;
}
