import { useEffect, useRef, type RefObject } from 'react';
import { openDialog } from './dialog-stack';

/** Joins the dialog stack while `open`; closing gives the focus back. */
export function useDialog(
  ref: RefObject<HTMLElement | null>,
  open: boolean,
  onClose: () => void,
  options: { focusFirst?: boolean; returnFocus?: () => Element | null } = {},
): void {
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  const returnFocus = useRef(options.returnFocus);
  returnFocus.current = options.returnFocus;
  const focusFirst = options.focusFirst ?? false;
  useEffect(() => {
    const element = ref.current;
    if (!open || !element) return undefined;
    const handle = openDialog(element, { onClose: () => latestClose.current(), focusFirst });
    return () => handle.release(returnFocus.current?.() ?? null);
  }, [open, ref, focusFirst]);
}
