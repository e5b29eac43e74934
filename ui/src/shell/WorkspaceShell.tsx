// The workspace (phase "shell"), top to bottom: the launch-error banner, the
// toolbar, the error banner, the desk and the surfaces, then the hidden core
// state for automation and the slots of the overlays.
import { lazy, Suspense, useEffect, useState } from 'react';
import { CommandPalette } from '../palette/CommandPalette';
import { useAppStore } from '../store/app-store';
import { isWorkspaceTab } from '../store/surfaces';
import { ErrorBanner, LaunchErrorBanner } from './Banners';
import { Desk } from './desk/Desk';
import { SettingsSurface } from '../settings/SettingsSurface';
import { MarketMoveTracker } from '../market/MarketMoveTracker';
import { NewsSurface } from '../news/NewsSurface';
import { DeskToolbar, SurfaceToolbar } from './Toolbars';
import './shell.css';

// Voice mode is its own module, loaded the first time it opens.
const CorvaPresence = lazy(() => import('../voice/presence/CorvaPresence'));

function VoiceSlot() {
  const open = useAppStore((state) => state.voiceOpen);
  if (!open) return null;
  return (
    <Suspense fallback={null}>
      <CorvaPresence />
    </Suspense>
  );
}

/** Mounted the first time news is shown, then kept; hidden while inactive. */
function NewsHost({ shown }: { shown: boolean }) {
  const [visited, setVisited] = useState(shown);
  if (shown && !visited) setVisited(true);
  if (!visited) return null;
  return (
    <div className="surface" hidden={!shown} inert={!shown} aria-hidden={!shown}>
      <NewsSurface shown={shown} />
    </div>
  );
}

/**
 * Entering the workspace, focus goes to the shown screen's level-one heading.
 * A tab loaded on demand draws it a little later, so this looks for a few
 * frames, and gives up once something else holds focus.
 */
function useFocusOnScreenHeading(): void {
  useEffect(() => {
    let frames = 60;
    let request = 0;
    const look = () => {
      const active = document.activeElement;
      if (active !== null && active !== document.body) return;
      const heading = document.querySelector<HTMLElement>(
        '.workspace-body .desk-tab[data-active="true"] h1, .workspace-body .surface:not([hidden]) h1',
      );
      if (heading) {
        if (!heading.hasAttribute('tabindex')) heading.tabIndex = -1;
        heading.focus();
      } else if (--frames > 0) {
        request = requestAnimationFrame(look);
      }
    };
    look();
    return () => cancelAnimationFrame(request);
  }, []);
}

export function WorkspaceShell() {
  const selection = useAppStore((state) => state.selection);
  const generation = useAppStore((state) => state.sessionGeneration);
  const coreState = useAppStore((state) => state.coreState);
  const onDesk = isWorkspaceTab(selection);
  useFocusOnScreenHeading();
  // Each screen (tab or surface) is its own main landmark with its own level-one heading.
  return (
    <div className="workspace">
      <header className="workspace-top">
        <LaunchErrorBanner />
        {onDesk ? <DeskToolbar /> : selection === 'news' ? <SurfaceToolbar /> : null}
      </header>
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
      {/* The market-move watcher, the command palette and the slot of the voice overlay. */}
      <MarketMoveTracker key={`market-${generation}`} />
      <CommandPalette />
      <VoiceSlot key={`voice-${generation}`} />
    </div>
  );
}
