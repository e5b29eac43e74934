// The workspace (phase "shell"), top to bottom: the launch-error banner, the
// toolbar, the error banner, the desk and the surfaces, then the hidden core
// state for automation and the slots of the overlays.
import { useState } from 'react';
import { useAppStore } from '../store/app-store';
import { isWorkspaceTab, type Surface } from '../store/surfaces';
import { useEntryFocus } from '../ui/entry-focus';
import { ErrorBanner, LaunchErrorBanner } from './Banners';
import { Desk } from './desk/Desk';
import { SettingsSurface } from '../settings/SettingsSurface';
import { NewsSurface } from './SurfacePlaceholders';
import { DeskToolbar, SurfaceToolbar } from './Toolbars';
import './shell.css';

// The page's one level-one heading names the surface on screen; the screens
// inside the workspace start their outline at level two.
const SURFACE_TITLES: Readonly<Record<Surface, string>> = {
  research: 'Research',
  chat: 'Chat',
  portfolio: 'Portfolio',
  market: 'Market',
  news: 'News',
  settings: 'Settings',
};

/** Mounted the first time news is shown, then kept; hidden while inactive. */
function NewsHost({ shown }: { shown: boolean }) {
  const [visited, setVisited] = useState(shown);
  if (shown && !visited) setVisited(true);
  if (!visited) return null;
  return (
    <div className="surface" hidden={!shown} inert={!shown} aria-hidden={!shown}>
      <NewsSurface />
    </div>
  );
}

export function WorkspaceShell() {
  const selection = useAppStore((state) => state.selection);
  const generation = useAppStore((state) => state.sessionGeneration);
  const coreState = useAppStore((state) => state.coreState);
  const onDesk = isWorkspaceTab(selection);
  const heading = useEntryFocus<HTMLHeadingElement>();
  return (
    <main className="workspace" aria-labelledby="workspace-heading">
      <h1 id="workspace-heading" className="visually-hidden" tabIndex={-1} ref={heading}>
        {SURFACE_TITLES[selection]}
      </h1>
      <LaunchErrorBanner />
      {onDesk ? <DeskToolbar /> : selection === 'news' ? <SurfaceToolbar /> : null}
      <div className="workspace-body">
        <ErrorBanner />
        <Desk key={`desk-${generation}`} shown={onDesk} />
        <NewsHost key={`news-${generation}`} shown={selection === 'news'} />
        {selection === 'settings' ? (
          <div className="surface">
            <SettingsSurface />
          </div>
        ) : null}
      </div>
      <div hidden data-core-state={coreState ?? ''} />
      {/* Slots of the market-move watcher, the command palette and the voice overlay. */}
    </main>
  );
}
