// The "i" button beside a title that opens a short explanation.
import { useRef, useState, type ReactNode } from 'react';
import { Icon } from '../../ui/Icon';
import { Popover } from '../../ui/Popover';

export function InfoPopover({ subject, children }: { subject: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLSpanElement>(null);
  const label = `About ${subject}`;
  return (
    <span className="info-anchor" ref={anchor}>
      <button
        type="button"
        className="info-button"
        aria-label={label}
        title={label}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <Icon name="info" size={12} />
      </button>
      <Popover open={open} onClose={() => setOpen(false)} label={label} anchor={anchor} placement="below-start">
        <div className="info-popover">
          <p className="info-text">{children}</p>
          <button type="button" className="link-button" onClick={() => setOpen(false)}>
            Close explanation
          </button>
        </div>
      </Popover>
    </span>
  );
}
