/**
 * Chromium drops the focus to the page when a focused field gets `disabled`, so
 * a field whose own submit (Enter) makes it busy would lose the keyboard user's
 * place. While busy the field stays focusable but read-only, and says so to
 * assistive tech; it looks disabled through `[readonly][aria-disabled='true']`.
 * Spread over a text `<input>` or `<textarea>` in place of `disabled`.
 */
export function busyField(busy: boolean) {
  return busy ? { readOnly: true, 'aria-disabled': 'true' as const, 'aria-busy': true } : {};
}
