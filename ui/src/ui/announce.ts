// The one polite live region of the page. Announcing empties it and sets the
// text 30 ms later, so that the same text said twice is spoken twice.
let region: HTMLElement | null = null;
let pending: ReturnType<typeof setTimeout> | undefined;

export const ANNOUNCE_DELAY_MS = 30;

/** Marks elements that dialogs never make inert. */
export const INERT_EXEMPT_ATTRIBUTE = 'data-inert-exempt';

export function createLiveRegion(doc: Document = document): HTMLElement {
  const element = doc.createElement('div');
  element.setAttribute('aria-live', 'polite');
  element.setAttribute('role', 'status');
  element.setAttribute(INERT_EXEMPT_ATTRIBUTE, '');
  element.className = 'live-region';
  element.style.cssText =
    'position:absolute;width:1px;height:1px;margin:-1px;padding:0;overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap;border:0';
  doc.body.appendChild(element);
  region = element;
  return element;
}

export function removeLiveRegion(): void {
  clearTimeout(pending);
  region?.remove();
  region = null;
}

/** Says a text through the live region; dropped when the region does not exist yet. */
export function announce(text: string): void {
  const target = region;
  if (!target) return;
  clearTimeout(pending);
  target.textContent = '';
  pending = setTimeout(() => {
    target.textContent = text;
  }, ANNOUNCE_DELAY_MS);
}
