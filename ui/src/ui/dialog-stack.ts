// Focus handling of modal dialogs (sheets, popovers, the palette). Opening a
// dialog makes every sibling of it and of its ancestors up to the body inert,
// counted per element so overlapping dialogs restore an element only when the
// last of them closes. The live region is exempt, so announcements made while
// a dialog is open are still heard.
import { INERT_EXEMPT_ATTRIBUTE } from './announce';
import { isComposing } from './composition';

interface InertMark {
  count: number;
  wasInert: boolean;
}

interface OpenDialog {
  element: HTMLElement;
  onClose: () => void;
  returnFocus: Element | null;
}

const marks = new Map<Element, InertMark>();
const stack: OpenDialog[] = [];

const FOCUSABLE = 'button, a[href], input, select, textarea, [tabindex="0"]';

export function isDialogOpen(): boolean {
  return stack.length > 0;
}

function siblingsToMark(element: HTMLElement): Element[] {
  const found: Element[] = [];
  let current: HTMLElement | null = element;
  while (current && current !== document.body && current.parentElement) {
    for (const sibling of current.parentElement.children) {
      if (sibling === current || sibling.tagName === 'SCRIPT' || sibling.tagName === 'STYLE') continue;
      if (sibling.hasAttribute(INERT_EXEMPT_ATTRIBUTE)) continue;
      found.push(sibling);
    }
    current = current.parentElement;
  }
  return found;
}

function markInert(element: Element): void {
  const mark = marks.get(element);
  if (mark) {
    mark.count += 1;
    return;
  }
  marks.set(element, { count: 1, wasInert: element.hasAttribute('inert') });
  element.setAttribute('inert', '');
}

function unmarkInert(element: Element): void {
  const mark = marks.get(element);
  if (!mark) return;
  mark.count -= 1;
  if (mark.count > 0) return;
  marks.delete(element);
  if (!mark.wasInert) element.removeAttribute('inert');
}

export function focusableIn(element: HTMLElement): HTMLElement[] {
  return [...element.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (candidate) =>
      !candidate.hasAttribute('disabled') &&
      candidate.getAttribute('aria-hidden') !== 'true' &&
      !candidate.closest('[inert]') &&
      (candidate.offsetParent !== null || candidate.getClientRects().length > 0 || typeof document.elementFromPoint !== 'function'),
  );
}

const topmost = (): OpenDialog | undefined => stack[stack.length - 1];

function onKeyDown(event: KeyboardEvent): void {
  const top = topmost();
  if (!top) return;
  if (event.key === 'Escape') {
    if (isComposing(event)) return;
    event.preventDefault();
    event.stopPropagation();
    top.onClose();
    return;
  }
  if (event.key !== 'Tab') return;
  const focusable = focusableIn(top.element);
  if (focusable.length === 0) {
    event.preventDefault();
    top.element.focus();
    return;
  }
  const index = focusable.indexOf(document.activeElement as HTMLElement);
  const next = event.shiftKey
    ? focusable[index <= 0 ? focusable.length - 1 : index - 1]
    : focusable[index === -1 || index === focusable.length - 1 ? 0 : index + 1];
  event.preventDefault();
  next?.focus();
}

function onFocusIn(event: FocusEvent): void {
  const top = topmost();
  if (!top || !(event.target instanceof Node) || top.element.contains(event.target)) return;
  (focusableIn(top.element)[0] ?? top.element).focus();
}

function outside(event: Event): boolean {
  const top = topmost();
  return !!top && event.target instanceof Node && !top.element.contains(event.target);
}

function onPointerDown(event: PointerEvent | MouseEvent): void {
  if (!outside(event)) return;
  event.preventDefault();
  event.stopPropagation();
  topmost()?.onClose();
}

function onClick(event: MouseEvent): void {
  if (!outside(event)) return;
  event.preventDefault();
  event.stopPropagation();
}

function listen(on: boolean): void {
  const method = on ? 'addEventListener' : 'removeEventListener';
  document[method]('keydown', onKeyDown as EventListener, true);
  document[method]('focusin', onFocusIn as EventListener, true);
  document[method]('pointerdown', onPointerDown as EventListener, true);
  document[method]('click', onClick as EventListener, true);
}

export interface DialogOptions {
  onClose: () => void;
  /** Focus the first focusable element instead of the dialog itself. */
  focusFirst?: boolean;
}

export interface DialogHandle {
  /** Restores the inert marks and gives the focus back (to `focusTarget` when given). */
  release(focusTarget?: Element | null): void;
}

export function openDialog(element: HTMLElement, options: DialogOptions): DialogHandle {
  const entry: OpenDialog = { element, onClose: options.onClose, returnFocus: document.activeElement };
  const marked = siblingsToMark(element);
  for (const sibling of marked) markInert(sibling);
  if (stack.length === 0) listen(true);
  stack.push(entry);
  if (!element.hasAttribute('tabindex')) element.setAttribute('tabindex', '-1');
  const first = options.focusFirst ? focusableIn(element)[0] : undefined;
  (first ?? element).focus();

  let released = false;
  return {
    release(focusTarget) {
      if (released) return;
      released = true;
      const index = stack.indexOf(entry);
      if (index !== -1) stack.splice(index, 1);
      if (stack.length === 0) listen(false);
      for (const sibling of marked) unmarkInert(sibling);
      const target = focusTarget ?? entry.returnFocus;
      if (target instanceof HTMLElement && target.isConnected && !target.closest('[inert]')) target.focus();
    },
  };
}
