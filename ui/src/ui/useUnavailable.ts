import { useState, type ButtonHTMLAttributes, type FocusEvent, type MouseEvent } from 'react';

export type Handlers = Pick<ButtonHTMLAttributes<HTMLButtonElement>, 'onClick' | 'onFocus' | 'onBlur'>;

/**
 * Chromium takes the focus from a button that gets the `disabled` attribute and
 * drops it on the page, so a keyboard user loses their place when a pressed
 * button turns busy. A busy button, and one that turns unavailable while it holds
 * the focus, stays focusable instead: it says `aria-disabled` and ignores
 * activation (Enter, Space and clicks all arrive as a click) until it is available
 * again or the focus moves on. Spread the result over the `<button>` after its
 * other props; it sets `disabled` itself.
 */
export function useUnavailable(unavailable: boolean, busy: boolean, { onClick, onFocus, onBlur }: Handlers) {
  const [focused, setFocused] = useState(false);
  const held = unavailable && (busy || focused);
  return {
    disabled: unavailable && !held,
    'aria-disabled': held ? ('true' as const) : undefined,
    onFocus: (event: FocusEvent<HTMLButtonElement>) => {
      setFocused(true);
      onFocus?.(event);
    },
    onBlur: (event: FocusEvent<HTMLButtonElement>) => {
      // Switching windows blurs the button but leaves it the active element.
      setFocused(document.activeElement === event.currentTarget);
      onBlur?.(event);
    },
    onClick: (event: MouseEvent<HTMLButtonElement>) => {
      if (held) {
        // Also keeps a busy submit button from sending its form again.
        event.preventDefault();
        return;
      }
      onClick?.(event);
    },
  };
}
