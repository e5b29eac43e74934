// Escape inside Settings, ahead of the workspace's own handling: clear the
// search, else let go of a field of the pane, else leave it to the workspace
// (which goes back). The search field itself counts as no field here, so a
// second Escape after clearing it goes back as its hint promises.
export interface SettingsEscapeDeps {
  root: () => HTMLElement | null;
  search: () => string;
  /** The sidebar's search field. */
  searchField: () => HTMLElement | null;
  clearSearch: () => void;
  paletteOpen: () => boolean;
  dialogOpen: () => boolean;
  isComposing: (event: KeyboardEvent) => boolean;
}

/** Marks an element that handles Escape itself (an inline editor). */
export const OWN_ESCAPE_ATTRIBUTE = 'data-own-escape';

const isField = (element: Element | null): element is HTMLElement =>
  element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement;

export function settingsEscape(event: KeyboardEvent, deps: SettingsEscapeDeps): void {
  if (event.key !== 'Escape' || event.defaultPrevented || deps.isComposing(event)) return;
  if (deps.paletteOpen() || deps.dialogOpen()) return;
  const root = deps.root();
  const active = document.activeElement;
  if (active instanceof Element && active.closest(`[${OWN_ESCAPE_ATTRIBUTE}]`)) return;
  if (deps.search() !== '') {
    event.preventDefault();
    deps.clearSearch();
    return;
  }
  if (root && isField(active) && root.contains(active) && active !== deps.searchField()) {
    event.preventDefault();
    active.blur();
  }
}

/** Listens in the capture phase on the window, so it runs before the workspace's listener. */
export function installSettingsEscape(deps: SettingsEscapeDeps, target: Window = window): () => void {
  const listener = (event: KeyboardEvent) => settingsEscape(event, deps);
  target.addEventListener('keydown', listener, true);
  return () => target.removeEventListener('keydown', listener, true);
}
