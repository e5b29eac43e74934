// A link that leaves the program. It has no href on purpose: middle-click,
// modifier clicks, dragging and "open in new tab" then have nothing to follow,
// and the only way out is the host's `open_external`, which applies its own
// link policy. Callers pass an address their own rule already accepted.
import type { KeyboardEvent, MouseEvent, ReactNode } from 'react';
import { commands } from '../bridge/commands';
import './external-link.css';

/** Asks the host to open the address; a refusal changes nothing here. */
export function openExternalLink(url: string): void {
  commands.openExternal(url).catch(() => undefined);
}

export function ExternalLink({
  url,
  children,
  className,
  open = openExternalLink,
}: {
  url: string;
  children: ReactNode;
  className?: string;
  /** Opens the address; by default the host is asked and a refusal changes nothing. */
  open?: (url: string) => void;
}) {
  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    if (event.button === 0) open(url);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLAnchorElement>) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    open(url);
  };
  return (
    <a
      role="link"
      tabIndex={0}
      title={url}
      draggable={false}
      className={['external-link', className ?? ''].filter(Boolean).join(' ')}
      onClick={onClick}
      onAuxClick={(event) => event.preventDefault()}
      onKeyDown={onKeyDown}
    >
      {children}
    </a>
  );
}
