// The engine status chip and its popover.
import { useRef, useState } from 'react';
import { Popover } from '../../ui/Popover';
import { Spinner } from '../../ui/Spinner';
import { ChipHeadline } from './ChipHeadline';
import { StatusPopover } from './StatusPopover';
import { useEngineStatus } from './useEngineStatus';

export function StatusChip() {
  const status = useEngineStatus();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  return (
    <div className="status-chip-anchor" ref={anchor}>
      <button
        type="button"
        className={`status-chip status-${status.kind}`}
        aria-label="Corva status"
        aria-haspopup="dialog"
        aria-expanded={open}
        title={status.help}
        onClick={() => setOpen(!open)}
      >
        {status.spins ? <Spinner size="mini" label={status.headline} /> : <span className="status-dot" aria-hidden="true" />}
        <ChipHeadline text={status.headline} />
      </button>
      <Popover open={open} onClose={() => setOpen(false)} label="Corva status" anchor={anchor} placement="below-end">
        <StatusPopover status={status} onClose={() => setOpen(false)} />
      </Popover>
    </div>
  );
}
