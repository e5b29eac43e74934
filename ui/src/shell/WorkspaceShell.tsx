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

// The desk tabs and news share one main landmark whose level-one heading
// names the surface on screen; their screens start their outline at level
// two. Settings brings its own main landmark and heading.
const SHARED_TITLES: Readonly<Record<Exclude<Surface, 'settings'>, string>> = {
  research: 'Research',
  chat: 'Chat',
  portfolio: 'Portfolio',
  market: 'Market',
  news: 'News',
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
  const ownMain = selection === 'settings';
  return (
    <div className="workspace">
      <header className="workspace-top">
        <LaunchErrorBanner />
        {onDesk ? <DeskToolbar /> : selection === 'news' ? <SurfaceToolbar /> : null}
      </header>
      <div className="workspace-body">
        <ErrorBanner />
        <main className="workspace-main" hidden={ownMain} aria-labelledby="workspace-heading">
          <h1 id="workspace-heading" className="visually-hidden" tabIndex={-1} ref={heading}>
            {ownMain ? '' : SHARED_TITLES[selection]}
          </h1>
          <Desk key={`desk-${generation}`} shown={onDesk} />
          <NewsHost key={`news-${generation}`} shown={selection === 'news'} />
        </main>
        {ownMain ? (
          <div className="surface">
            <SettingsSurface />
          </div>
        ) : null}
      </div>
      <div hidden data-core-state={coreState ?? ''} />
      {/* Slots of the market-move watcher, the command palette and the voice overlay. */}
    </div>
  );
}
