// The workspace (phase "shell"), top to bottom: the launch-error banner, the
// toolbar, the error banner, the desk and the surfaces, then the hidden core
// state for automation and the slots of the overlays.
import { useState } from 'react';
import { CommandPalette } from '../palette/CommandPalette';
import { useAppStore } from '../store/app-store';
import { isWorkspaceTab } from '../store/surfaces';
import { ErrorBanner, LaunchErrorBanner } from './Banners';
import { Desk } from './desk/Desk';
import { SettingsSurface } from '../settings/SettingsSurface';
import { NewsSurface } from './SurfacePlaceholders';
import { DeskToolbar, SurfaceToolbar } from './Toolbars';
import './shell.css';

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
  return (
    <div className="workspace">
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
      <CommandPalette />
    </div>
  );
}
