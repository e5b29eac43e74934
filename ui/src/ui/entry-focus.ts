// Where focus goes when a screen replaces another: the old screen's focused
// control is gone, so focus would fall back to the page body and a keyboard
// or screen-reader user would start over at the top of the document. The new
// screen's heading (or first field) takes it instead, unless something kept
// focus, such as the update notice.
import { useEffect, useRef, type RefObject } from 'react';

function focusIsLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || active === document.documentElement;
}

/** A ref for the element that takes focus when its screen mounts; a heading needs tabIndex -1. */
export function useEntryFocus<T extends HTMLElement>(): RefObject<T | null> {
  const target = useRef<T>(null);
  useEffect(() => {
    if (focusIsLost()) target.current?.focus();
  }, []);
  return target;
}
