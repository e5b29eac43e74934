// The desk: the four workspace tabs side by side, all mounted. Only the
// selected one is visible; the others are inert and hidden from assistive
// technology. Research and market load on demand.
import { lazy, Suspense, type ReactNode } from 'react';
import { useAppStore } from '../../store/app-store';
import { WORKSPACE_TABS, type WorkspaceTab } from '../../store/surfaces';
import { Spinner } from '../../ui/Spinner';
import { ChatTab } from './ChatTab';
import { PortfolioTab } from './PortfolioTab';

const ResearchTab = lazy(() => import('./ResearchTab'));
const MarketTab = lazy(() => import('./MarketTab'));

function Loading({ text }: { text: string }) {
  return (
    <div className="tab-loading">
      <Spinner size="small" label={text} />
      <span>{text}</span>
    </div>
  );
}

/** Each tab is told whether it is the active one; screens pause and keep their scroll by it. */
const TABS: Readonly<Record<WorkspaceTab, (active: boolean) => ReactNode>> = {
  research: (active) => (
    <Suspense fallback={<Loading text="Loading research…" />}>
      <ResearchTab active={active} />
    </Suspense>
  ),
  chat: (active) => <ChatTab active={active} />,
  portfolio: (active) => <PortfolioTab active={active} />,
  market: (active) => (
    <Suspense fallback={<Loading text="Loading the market report…" />}>
      <MarketTab active={active} />
    </Suspense>
  ),
};

export function Desk({ shown }: { shown: boolean }) {
  const selection = useAppStore((state) => state.selection);
  return (
    <div className="desk" hidden={!shown} inert={!shown} aria-hidden={!shown}>
      {WORKSPACE_TABS.map((tab) => {
        const active = shown && selection === tab;
        return (
          <div
            key={tab}
            className="desk-tab"
            data-tab={tab}
            data-active={active}
            hidden={selection !== tab}
            inert={!active}
            aria-hidden={!active}
          >
            {TABS[tab](active)}
          </div>
        );
      })}
    </div>
  );
}
