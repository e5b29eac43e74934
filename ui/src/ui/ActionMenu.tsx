// The ellipsis menu of a line row: set-up, key page, extra actions and, after
// a rule, the danger action. Choosing an entry closes the menu first.
import { useRef, useState, type KeyboardEvent } from 'react';
import { Icon } from './Icon';
import { Popover } from './Popover';
import { useUnavailable } from './useUnavailable';

export interface MenuEntry {
  title: string;
  disabled?: boolean;
  /** The entry's tooltip, for example why it is disabled. */
  help?: string;
  danger?: boolean;
  onSelect: () => void;
}

export interface ActionMenuProps {
  /** The row's title; the button reads "<title> actions". */
  subject: string;
  entries: readonly MenuEntry[];
  disabled?: boolean;
}

/** Arrow keys, Home and End move between the enabled entries. */
function moveFocus(event: KeyboardEvent<HTMLDivElement>) {
  const items = [...event.currentTarget.querySelectorAll<HTMLButtonElement>('[role="menuitem"]:not(:disabled)')];
  if (items.length === 0) return;
  const index = items.indexOf(document.activeElement as HTMLButtonElement);
  let next: number | undefined;
  if (event.key === 'ArrowDown') next = index < 0 || index === items.length - 1 ? 0 : index + 1;
  else if (event.key === 'ArrowUp') next = index <= 0 ? items.length - 1 : index - 1;
  else if (event.key === 'Home') next = 0;
  else if (event.key === 'End') next = items.length - 1;
  if (next === undefined) return;
  event.preventDefault();
  items[next]?.focus();
}

export function ActionMenu({ subject, entries, disabled = false }: ActionMenuProps) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLSpanElement>(null);
  const label = `${subject} actions`;
  const plain = entries.filter((entry) => !entry.danger);
  const danger = entries.filter((entry) => entry.danger);
  // The row turns busy from a chosen entry just as the closing menu hands the focus back here: a disabled
  // button could not take it, so a busy row's button stays focusable and ignores presses.
  const trigger = useUnavailable(disabled, disabled, { onClick: () => setOpen(!open) });
  const item = (entry: MenuEntry) => (
    <button
      key={entry.title}
      type="button"
      role="menuitem"
      className={entry.danger ? 'menu-item menu-item-danger' : 'menu-item'}
      disabled={entry.disabled}
      title={entry.help}
      onClick={() => {
        setOpen(false);
        entry.onSelect();
      }}
    >
      {entry.title}
    </button>
  );
  return (
    <span className="action-menu-anchor" ref={anchor}>
      <button
        type="button"
        className="icon-btn"
        aria-label={label}
        title={label}
        aria-haspopup="menu"
        aria-expanded={open}
        {...trigger}
      >
        <Icon name="ellipsis" size={13} />
      </button>
      <Popover open={open} onClose={() => setOpen(false)} label={label} anchor={anchor}>
        <div role="menu" aria-label={label} className="action-menu" onKeyDown={moveFocus}>
          {plain.map(item)}
          {danger.length > 0 && plain.length > 0 ? <hr className="menu-rule" /> : null}
          {danger.map(item)}
        </div>
      </Popover>
    </span>
  );
}
