// A small action menu at a point (the pointer, or a button's corner): it
// opens above the point near the window's bottom and extends to the left
// near its right edge. Arrow keys move between items; Escape and a press
// outside close it, and the focus goes back where it was.
import { useRef, type CSSProperties, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { useDialog } from '../ui/useDialog';

export const MENU_BOTTOM_ROOM = 110;
export const MENU_SIDE_ROOM = 220;

export interface MenuPoint {
  x: number;
  y: number;
}

/** Where the menu's corner sits against the point, in a view of the given size. */
export function menuPlacement(point: MenuPoint, view: { width: number; height: number }): CSSProperties {
  const above = point.y > view.height - MENU_BOTTOM_ROOM;
  const leftward = point.x > view.width - MENU_SIDE_ROOM;
  return {
    position: 'fixed',
    ...(above ? { bottom: view.height - point.y } : { top: point.y }),
    ...(leftward ? { right: view.width - point.x } : { left: point.x }),
  };
}

export interface MenuItem {
  label: string;
  onSelect: () => void;
  disabled?: boolean;
}

export function ChatMenu({ label, point, items, onClose }: { label: string; point: MenuPoint | null; items: readonly MenuItem[]; onClose: () => void }) {
  const menu = useRef<HTMLDivElement>(null);
  useDialog(menu, point !== null, onClose, { focusFirst: true });
  if (point === null) return null;
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp' && event.key !== 'Home' && event.key !== 'End') return;
    event.preventDefault();
    const buttons = [...(menu.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]:not(:disabled)') ?? [])];
    const index = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const next =
      event.key === 'Home' ? 0 : event.key === 'End' ? buttons.length - 1 : event.key === 'ArrowDown' ? Math.min(buttons.length - 1, index + 1) : Math.max(0, index - 1);
    buttons[next]?.focus();
  };
  return createPortal(
    <div
      ref={menu}
      className="chat-menu"
      role="menu"
      aria-label={label}
      style={menuPlacement(point, { width: window.innerWidth, height: window.innerHeight })}
      onKeyDown={onKeyDown}
    >
      {items.map((item) => (
        <button
          key={item.label}
          type="button"
          role="menuitem"
          className="menu-item"
          disabled={item.disabled}
          onClick={() => {
            onClose();
            item.onSelect();
          }}
        >
          {item.label}
        </button>
      ))}
    </div>,
    document.body,
  );
}

/** The point a keyboard-opened menu uses: the element's lower left corner. */
export function pointOf(element: Element): MenuPoint {
  const rect = element.getBoundingClientRect();
  return { x: rect.left, y: rect.bottom };
}
