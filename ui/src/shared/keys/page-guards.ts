// Guards of every page of the program (main window and tray): the page is
// never reloaded by F5 or Ctrl+R, and the browser's context menu appears
// only where it is useful: in text fields and over selected text.
import { isReloadKey } from './key-map';
import { keyInput } from './install-keys';

const EDITABLE = 'input, textarea, select, [contenteditable]:not([contenteditable="false"])';

export function allowsContextMenu(event: MouseEvent, selectedText: string): boolean {
  if (event.defaultPrevented || selectedText !== '') return true;
  return event.target instanceof Element && event.target.closest(EDITABLE) !== null;
}

export function installPageGuards(target: Window = window): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (isReloadKey(keyInput(event))) event.preventDefault();
  };
  const onContextMenu = (event: MouseEvent) => {
    if (!allowsContextMenu(event, target.getSelection?.()?.toString() ?? '')) event.preventDefault();
  };
  target.addEventListener('keydown', onKey);
  target.addEventListener('contextmenu', onContextMenu);
  return () => {
    target.removeEventListener('keydown', onKey);
    target.removeEventListener('contextmenu', onContextMenu);
  };
}
