import { useId, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { usePresence } from './motion';
import { useDialog } from './useDialog';

export interface SheetDialogProps {
  open: boolean;
  onClose: () => void;
  title: string;
  /** Width in px units; never more than 90 % of the view. */
  width?: number;
  /** Focus the first field or button instead of the dialog itself. */
  focusFirst?: boolean;
  children: ReactNode;
}

export function SheetDialog({ open, onClose, title, width = 520, focusFirst = false, children }: SheetDialogProps) {
  const { mounted, closing } = usePresence(open);
  const dialog = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useDialog(dialog, open && mounted, onClose, { focusFirst });
  if (!mounted) return null;
  return createPortal(
    <div
      className={closing ? 'sheet-scrim closing' : 'sheet-scrim'}
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={dialog}
        className="sheet"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        style={{ width: `min(calc(${width} * var(--px)), 90vw)` }}
      >
        <h2 id={titleId} className="sheet-title">
          {title}
        </h2>
        {children}
      </div>
    </div>,
    document.body,
  );
}
