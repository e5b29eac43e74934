// The desk toolbar while a workspace tab shows, the surface toolbar on news.
import { useMarketState } from '../market/queries';
import { shortcutLabel } from '../platform';
import { appStore, useAppStore } from '../store/app-store';
import { isWorkspaceTab, WORKSPACE_TABS, type WorkspaceTab } from '../store/surfaces';
import { Button, IconButton, LabelButton } from '../ui/Button';
import { SegmentedControl } from '../ui/SegmentedControl';
import { StatusChip } from './status/StatusChip';
import { useNarrowWindow } from './useNarrowWindow';
import { VoiceButton } from './VoiceButton';

const TAB_LABELS: Readonly<Record<WorkspaceTab, string>> = {
  research: 'Research',
  chat: 'Chat',
  portfolio: 'Portfolio',
  market: 'Market',
};
const SIDE_COLUMNS: Partial<Record<WorkspaceTab, string>> = {
  research: 'dossier list',
  chat: 'chat list',
  portfolio: 'holding pane',
};
const SCREEN_TITLE = WORKSPACE_TABS.map((tab, index) => `${TAB_LABELS[tab]} ${shortcutLabel(`⌘${index + 1}`)}`).join(' · ');

function SideColumnToggle({ tab }: { tab: WorkspaceTab }) {
  const hidden = useAppStore((state) => state.hiddenSideColumns.includes(tab));
  const column = SIDE_COLUMNS[tab];
  if (!column) return null;
  const label = `${hidden ? 'Show' : 'Hide'} the ${column}`;
  return (
    <IconButton
      label={label}
      help={`${label} (${shortcutLabel('⌘⌥S')})`}
      icon={tab === 'portfolio' ? 'panel-right' : 'panel-left'}
      onClick={() => appStore.getState().toggleSideColumn(tab)}
    />
  );
}

export function DeskToolbar() {
  const selection = useAppStore((state) => state.selection);
  const marketNew = useAppStore((state) => state.marketNew);
  const marketLocked = useMarketState().data?.clock.phase === 'locked';
  const narrow = useNarrowWindow();
  const tab = isWorkspaceTab(selection) ? selection : 'chat';
  const help = `Market wire (${shortcutLabel('⌘5')})`;
  return (
    <div className="toolbar" role="toolbar" aria-label="Workspace">
      <div className="toolbar-leading">
        <SideColumnToggle tab={tab} />
      </div>
      <div className="toolbar-centre">
        <SegmentedControl
          label="Screen"
          title={SCREEN_TITLE}
          value={tab}
          options={WORKSPACE_TABS.map((value) => ({
            value,
            label: TAB_LABELS[value],
            ...(value === 'market' && marketLocked ? { icon: 'lock' } : {}),
            ...(value === 'market' && marketNew ? { badge: 'NEW' } : {}),
          }))}
          onChange={(value) => appStore.getState().select(value)}
        />
      </div>
      <div className="toolbar-trailing">
        {narrow ? (
          <IconButton label="News" icon="news" help={help} onClick={() => appStore.getState().select('news')} />
        ) : (
          <Button icon="news" title={help} onClick={() => appStore.getState().select('news')}>
            News
          </Button>
        )}
        <VoiceButton />
        <StatusChip />
      </div>
    </div>
  );
}

export function SurfaceToolbar() {
  return (
    <div className="toolbar" role="toolbar" aria-label="Surface">
      <div className="toolbar-leading">
        <LabelButton
          title="Back"
          icon="chevron-left"
          help={`Back to the workspace (${shortcutLabel('Esc')})`}
          spokenLabel="Back to the workspace"
          onClick={() => appStore.getState().returnToWorkspace()}
        />
      </div>
      <div className="toolbar-trailing">
        <VoiceButton />
        <StatusChip />
      </div>
    </div>
  );
}
