// The engine status chip and its popover.
import { useId, useRef, useState } from 'react';
import { Popover } from '../../ui/Popover';
import { Spinner } from '../../ui/Spinner';
import { ChipHeadline } from './ChipHeadline';
import { StatusPopover } from './StatusPopover';
import { useEngineStatus } from '../../shared/status/useEngineStatus';

export function StatusChip() {
  const status = useEngineStatus();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const headline = useId();
  const name = useId();
  // Named by what it shows, then what it is: a speech user says the words they see.
  return (
    <div className="status-chip-anchor" ref={anchor}>
      <span id={name} hidden>
        Corva status
      </span>
      <button
        type="button"
        className={`status-chip status-${status.kind}`}
        aria-labelledby={`${headline} ${name}`}
        aria-haspopup="dialog"
        aria-expanded={open}
        title={status.help}
        onClick={() => setOpen(!open)}
      >
        {status.spins ? <Spinner size="mini" label={status.headline} /> : <span className="status-dot" aria-hidden="true" />}
        <ChipHeadline id={headline} text={status.headline} />
      </button>
      <Popover open={open} onClose={() => setOpen(false)} label="Corva status" anchor={anchor} placement="below-end">
        <StatusPopover status={status} onClose={() => setOpen(false)} />
      </Popover>
    </div>
  );
}
