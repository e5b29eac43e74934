// Page frames: the page shell, a scrolling column that remembers its place
// per session, and the layout with a side column.
import { useLayoutEffect, useRef, type ReactNode } from 'react';
import { useAppStore } from '../store/app-store';
import type { WorkspaceTab } from '../store/surfaces';

export type ContentWidth = 'prose' | 'settingsMax' | 'contentMax' | 'contentWide' | 'formMax';

const WIDTH_TOKEN: Readonly<Record<ContentWidth, string>> = {
  prose: 'var(--cap-prose)',
  settingsMax: 'var(--cap-settings-max)',
  contentMax: 'var(--cap-content-max)',
  contentWide: 'var(--cap-content-wide)',
  formMax: 'var(--cap-form-max)',
};

export function PageShell({ title, actions, width = 'contentMax', children }: { title: ReactNode; actions?: ReactNode; width?: ContentWidth; children: ReactNode }) {
  const cap = { maxWidth: WIDTH_TOKEN[width] };
  return (
    <div className="page-shell">
      <header className="page-band">
        <div className="page-band-inner" style={cap}>
          <h1 className="page-title">{title}</h1>
          {actions ? <div className="page-actions">{actions}</div> : null}
        </div>
      </header>
      <div className="page-body">
        <div className="page-body-inner" style={cap}>
          {children}
        </div>
      </div>
    </div>
  );
}

// Scroll positions for this page, keyed by session generation and column id.
const scrollMemory = new Map<string, number>();

export function ColumnScroll({ id, active, children }: { id: string; active: boolean; children: ReactNode }) {
  const generation = useAppStore((state) => state.sessionGeneration);
  const column = useRef<HTMLDivElement>(null);
  const key = `${generation}:${id}`;
  useLayoutEffect(() => {
    const element = column.current;
    if (!element || !active) return undefined;
    element.scrollTop = scrollMemory.get(key) ?? 0;
    const remember = () => scrollMemory.set(key, element.scrollTop);
    element.addEventListener('scroll', remember, { passive: true });
    return () => element.removeEventListener('scroll', remember);
  }, [active, key]);
  return (
    <div className="column-scroll" ref={column}>
      {children}
    </div>
  );
}

export interface SideColumnLayoutProps {
  tab: WorkspaceTab;
  edge?: 'leading' | 'trailing';
  width: number;
  label: string;
  side: ReactNode;
  main: ReactNode;
  sideAllowed?: boolean;
}

export function SideColumnLayout({ tab, edge = 'leading', width, label, side, main, sideAllowed = true }: SideColumnLayoutProps) {
  const hidden = useAppStore((state) => state.hiddenSideColumns.includes(tab));
  const showSide = sideAllowed && !hidden;
  const sideColumn = showSide ? (
    <aside className={`side-column side-${edge}`} aria-label={label} style={{ width: `calc(${width} * var(--px))` }}>
      {side}
    </aside>
  ) : null;
  return (
    <div className="side-layout">
      {edge === 'leading' ? sideColumn : null}
      <div className="side-main">{main}</div>
      {edge === 'trailing' ? sideColumn : null}
    </div>
  );
}
