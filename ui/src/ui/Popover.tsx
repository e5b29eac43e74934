import { useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { useDialog } from './useDialog';

export type Placement = 'below-end' | 'below-start' | 'above-start';

const GAP = 6;
const MARGIN = 16;

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Where the popover goes against its anchor, kept 16 px from every window edge. */
export function placePopover(anchor: Rect, size: { width: number; height: number }, view: { width: number; height: number }, placement: Placement) {
  const width = Math.min(size.width, view.width - 2 * MARGIN);
  const height = Math.min(size.height, view.height - 2 * MARGIN);
  let left = placement === 'below-end' ? anchor.right - width : anchor.left;
  let top = placement === 'above-start' ? anchor.top - GAP - height : anchor.bottom + GAP;
  left = Math.min(Math.max(left, MARGIN), view.width - MARGIN - width);
  top = Math.min(Math.max(top, MARGIN), view.height - MARGIN - height);
  return { left, top, maxWidth: view.width - 2 * MARGIN, maxHeight: view.height - 2 * MARGIN };
}

export interface PopoverProps {
  open: boolean;
  onClose: () => void;
  label: string;
  anchor: RefObject<HTMLElement | null>;
  placement?: Placement;
  /** Opens at this viewport point (a context menu) instead of against the anchor; focus still returns to the anchor. */
  at?: { x: number; y: number } | null;
  children: ReactNode;
}

export function Popover({ open, onClose, label, anchor, placement = 'below-end', at = null, children }: PopoverProps) {
  const panel = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<ReturnType<typeof placePopover> | null>(null);
  useDialog(panel, open, onClose, {
    focusFirst: true,
    returnFocus: () => anchor.current?.querySelector('[aria-expanded]') ?? anchor.current,
  });

  useLayoutEffect(() => {
    if (!open) return undefined;
    const place = () => {
      const target = anchor.current;
      const element = panel.current;
      if (!target || !element) return;
      const rect = at ? { left: at.x, right: at.x, top: at.y, bottom: at.y } : target.getBoundingClientRect();
      setPosition(
        placePopover(rect, { width: element.offsetWidth, height: element.offsetHeight }, { width: window.innerWidth, height: window.innerHeight }, placement),
      );
    };
    place();
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
    };
  }, [open, anchor, placement, at]);

  if (!open) return null;
  return createPortal(
    <div
      ref={panel}
      className="popover"
      role="dialog"
      aria-modal="true"
      aria-label={label}
      style={{
        position: 'fixed',
        left: position?.left ?? 0,
        top: position?.top ?? 0,
        maxWidth: position?.maxWidth,
        maxHeight: position?.maxHeight,
        visibility: position ? 'visible' : 'hidden',
      }}
    >
      {children}
    </div>,
    document.body,
  );
}
