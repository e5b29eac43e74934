// A button that opens a menu of plain entries, rules and check items.
import { useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Popover } from '../ui/Popover';

export type MenuItem =
  | { kind: 'item'; title: string; disabled?: boolean; tooltip?: string; onSelect: () => void }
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
          <button key={item.title} type="button" role="menuitem" className="menu-item" disabled={item.disabled} title={item.tooltip} onClick={() => choose(item.onSelect)}>
            {item.title}
          </button>
        ),
      )}
    </div>
  );
}

export function MenuButton({ label, menuLabel, children, items }: { label: string; menuLabel: string; children: ReactNode; items: readonly MenuItem[] }) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLSpanElement>(null);
  return (
    <span className="action-menu-anchor" ref={anchor}>
      <button type="button" className="btn" aria-label={label} title={label} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
        {children}
      </button>
      <Popover open={open} onClose={() => setOpen(false)} label={menuLabel} anchor={anchor}>
        <MenuList label={menuLabel} items={items} onClose={() => setOpen(false)} />
      </Popover>
    </span>
  );
}
