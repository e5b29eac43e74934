// The one menu of the interface: a list of plain entries, check items and
// rules, opened from a text button (MenuButton), from a line row's ellipsis
// (ActionMenu), or placed by its caller (MenuList). Choosing an entry closes
// the menu first; arrow keys, Home and End move between the enabled entries.
import { useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { Icon } from './Icon';
import { Popover } from './Popover';
import { useUnavailable } from './useUnavailable';

export type MenuItem =
  | { kind: 'item'; title: string; disabled?: boolean; tooltip?: string; danger?: boolean; onSelect: () => void }
  | { kind: 'check'; title: string; checked: boolean; onSelect: () => void }
  | { kind: 'rule'; id: string };

function moveFocus(event: KeyboardEvent<HTMLDivElement>) {
  const items = [...event.currentTarget.querySelectorAll<HTMLButtonElement>('button:not(:disabled)')];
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

/** The entries of a menu; choosing one closes the menu first. */
export function MenuList({ label, items, onClose }: { label: string; items: readonly MenuItem[]; onClose: () => void }) {
  const choose = (onSelect: () => void) => {
    onClose();
    onSelect();
  };
  return (
    <div role="menu" aria-label={label} className="action-menu" onKeyDown={moveFocus}>
      {items.map((item) =>
        item.kind === 'rule' ? (
          <hr key={item.id} className="menu-rule" />
        ) : item.kind === 'check' ? (
          <button key={item.title} type="button" role="menuitemcheckbox" aria-checked={item.checked} className="menu-item" onClick={() => choose(item.onSelect)}>
            {item.title}
          </button>
        ) : (
          <button
            key={item.title}
            type="button"
            role="menuitem"
            className={item.danger ? 'menu-item menu-item-danger' : 'menu-item'}
            disabled={item.disabled}
            title={item.tooltip}
            onClick={() => choose(item.onSelect)}
          >
            {item.title}
          </button>
        ),
      )}
    </div>
  );
}

/** The anchor of a menu: its trigger, then the list in a popover below it. */
function MenuAnchor({ open, setOpen, anchor, label, items, trigger }: {
  open: boolean;
  setOpen: (open: boolean) => void;
  anchor: RefObject<HTMLSpanElement | null>;
  label: string;
  items: readonly MenuItem[];
  trigger: ReactNode;
}) {
  return (
    <span className="action-menu-anchor" ref={anchor}>
      {trigger}
      <Popover open={open} onClose={() => setOpen(false)} label={label} anchor={anchor}>
        <MenuList label={label} items={items} onClose={() => setOpen(false)} />
      </Popover>
    </span>
  );
}

/** A text button that opens a menu. */
export function MenuButton({ label, menuLabel, children, items }: { label: string; menuLabel: string; children: ReactNode; items: readonly MenuItem[] }) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLSpanElement>(null);
  const trigger = (
    <button type="button" className="btn" aria-label={label} title={label} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
      {children}
    </button>
  );
  return <MenuAnchor open={open} setOpen={setOpen} anchor={anchor} label={menuLabel} items={items} trigger={trigger} />;
}

/** An entry of a line row's menu. */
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

/** The ellipsis menu of a line row: set-up, key page, extra actions and, after a rule, the danger actions. */
export function ActionMenu({ subject, entries, disabled = false }: ActionMenuProps) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLSpanElement>(null);
  const label = `${subject} actions`;
  const item = ({ title, disabled: off, help, danger, onSelect }: MenuEntry): MenuItem => ({
    kind: 'item',
    title,
    onSelect,
    ...(off === undefined ? {} : { disabled: off }),
    ...(help === undefined ? {} : { tooltip: help }),
    ...(danger === undefined ? {} : { danger }),
  });
  const plain = entries.filter((entry) => !entry.danger).map(item);
  const danger = entries.filter((entry) => entry.danger).map(item);
  const items = [...plain, ...(danger.length > 0 && plain.length > 0 ? [{ kind: 'rule', id: 'danger' } as const] : []), ...danger];
  // The row turns busy from a chosen entry just as the closing menu hands the focus back here: a disabled
  // button could not take it, so a busy row's button stays focusable and ignores presses.
  const trigger = useUnavailable(disabled, disabled, { onClick: () => setOpen(!open) });
  const button = (
    <button type="button" className="icon-btn" aria-label={label} title={label} aria-haspopup="menu" aria-expanded={open} {...trigger}>
      <Icon name="ellipsis" size={13} />
    </button>
  );
  return <MenuAnchor open={open} setOpen={setOpen} anchor={anchor} label={label} items={items} trigger={button} />;
}
