let lastCompositionEnd = -Infinity;

if (typeof window !== 'undefined') {
  window.addEventListener('compositionend', () => {
    lastCompositionEnd = Date.now();
  }, true);
}

/**
 * A key event is part of text composition while the input method composes,
 * or when it carries key code 229 within 500 ms of a composition's end.
 */
export function isComposing(event: Pick<KeyboardEvent, 'isComposing' | 'keyCode'>): boolean {
  if (event.isComposing) return true;
  return event.keyCode === 229 && Date.now() - lastCompositionEnd < 500;
}
