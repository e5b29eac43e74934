// The command palette (Ctrl+K): a search over the fixed commands, the
// holdings and the research subjects, with "Ask Corva" for anything else.
// It stays mounted briefly while it closes, and gives the focus back.
import { useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { portfolioOps } from '../ops/portfolio-ops';
import { researchOps } from '../ops/research-ops';
import { PORTFOLIO_OVERVIEW_KEY, RESEARCH_LIST_KEY } from '../queries/keys';
import { appStore, useAppStore } from '../store/app-store';
import { isComposing } from '../ui/composition';
import { Icon } from '../ui/Icon';
import { usePresence } from '../ui/motion';
import { useDialog } from '../ui/useDialog';
import { dataEntries, filterEntries, FIXED_COMMANDS, type PaletteAction, type PaletteEntry } from './commands';
import '../ui/key-hint.css';
import './palette.css';

/** Performs an entry's action; the palette has already closed. */
export function runAction(action: PaletteAction, client: QueryClient): void {
  const store = appStore.getState();
  switch (action.kind) {
    case 'show':
      if (action.pane) store.setSettingsPane(action.pane);
      store.show(action.surface);
      return;
    case 'new-chat':
      store.newChat();
      store.focusComposer();
      return;
    case 'switch-chat':
      store.select('chat');
      store.setShowChatSwitcher(true);
      return;
    case 'refresh':
      if (store.selection === 'news') store.requestNewsUpdate();
      else void client.invalidateQueries();
      return;
    case 'zoom':
      if (action.step === 'in') store.zoomIn();
      else if (action.step === 'out') store.zoomOut();
      else store.resetZoom();
      return;
    case 'holding':
      store.setWorkspace('portfolio:query', '');
      store.setWorkspace('portfolio:selected', action.key);
      store.setWorkspace('portfolio:tab', 'equities');
      store.show('portfolio');
      return;
    case 'research':
      store.openResearchInRail(action.subject);
      return;
    case 'ask':
      store.setChatDraft(action.prompt);
      store.focusComposer();
      return;
  }
}

function usePaletteEntries(): PaletteEntry[] {
  const connected = useAppStore((state) => state.conn === 'connected');
  const holdings = useQuery({ queryKey: PORTFOLIO_OVERVIEW_KEY, queryFn: ({ signal }) => portfolioOps.portfolioOverview(signal), enabled: connected });
  const research = useQuery({ queryKey: RESEARCH_LIST_KEY, queryFn: ({ signal }) => researchOps.researchList(signal), enabled: connected });
  return useMemo(() => {
    if (!connected) return FIXED_COMMANDS.slice();
    const subjects = (research.data?.dossiers ?? []).map((dossier) => dossier.subject);
    return [...FIXED_COMMANDS, ...dataEntries(holdings.data?.holdings ?? [], subjects)];
  }, [connected, holdings.data, research.data]);
}

function PaletteDialog({ closing, onClose }: { closing: boolean; onClose: () => void }) {
  const client = useQueryClient();
  const entries = usePaletteEntries();
  const [query, setQuery] = useState('');
  const [highlightId, setHighlightId] = useState<string | null>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  useDialog(dialog, !closing, onClose, { focusFirst: true });

  const shown = useMemo(() => filterEntries(entries, query), [entries, query]);
  const highlighted = shown.find((entry) => entry.id === highlightId) ?? shown[0];
  const index = highlighted ? shown.indexOf(highlighted) : -1;

  useLayoutEffect(() => {
    if (!highlighted) return;
    const row = list.current?.querySelector<HTMLElement>(`#${CSS.escape(`palette-${highlighted.id}`)}`);
    row?.scrollIntoView?.({ block: 'nearest' });
  }, [highlighted]);

  const run = (entry: PaletteEntry) => {
    onClose();
    runAction(entry.action, client);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (isComposing(event.nativeEvent)) return;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const next = shown[Math.min(shown.length - 1, Math.max(0, index + (event.key === 'ArrowDown' ? 1 : -1)))];
      if (next) setHighlightId(next.id);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (highlighted) run(highlighted);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    }
  };

  return (
    <div
      className={closing ? 'palette-backdrop closing' : 'palette-backdrop'}
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div ref={dialog} className="palette" role="dialog" aria-modal="true" aria-label="Command palette">
        <div className="palette-search">
          <Icon name="search" size={15} />
          <input
            type="text"
            role="combobox"
            aria-expanded="true"
            aria-controls="palette-list"
            aria-autocomplete="list"
            aria-activedescendant={highlighted ? `palette-${highlighted.id}` : undefined}
            aria-label="Jump to or run a command"
            placeholder="Jump to or run a command…"
            value={query}
            onChange={(event) => setQuery(event.target.value)}
            onKeyDown={onKeyDown}
            spellCheck={false}
            autoComplete="off"
          />
        </div>
        <div id="palette-list" ref={list} className="palette-list" role="listbox" aria-label="Commands">
          {groupRuns(shown).map(({ group, items, start }) => (
            <div key={`${group}-${start}`} role="group" aria-labelledby={`palette-group-${start}`} className="palette-group">
              <div id={`palette-group-${start}`} className="palette-group-title" role="presentation">
                {group}
              </div>
              {items.map((entry) => {
                const selected = entry.id === highlighted?.id;
                return (
                  <div
                    key={entry.id}
                    id={`palette-${entry.id}`}
                    role="option"
                    aria-selected={selected}
                    className={selected ? 'palette-row selected' : 'palette-row'}
                    onMouseMove={() => {
                      if (!selected) setHighlightId(entry.id);
                    }}
                    onClick={() => run(entry)}
                  >
                    <Icon name={entry.icon} size={15} />
                    <span className="palette-row-text">
                      <span className="palette-row-title">{entry.title}</span>
                      <span className="palette-row-subtitle">{entry.subtitle}</span>
                    </span>
                    {entry.shortcut ? <kbd className="shortcut-hint">{entry.shortcut}</kbd> : null}
                  </div>
                );
              })}
            </div>
          ))}
        </div>
        <div className="palette-foot" aria-hidden="true">
          <span>↑↓ Move</span>
          <span>↵ Open</span>
          <span>esc Close</span>
          <span className="palette-count">{`${shown.length} commands`}</span>
        </div>
      </div>
    </div>
  );
}

/** Consecutive entries of one group, under one heading. */
function groupRuns(entries: readonly PaletteEntry[]): { group: string; items: PaletteEntry[]; start: number }[] {
  const runs: { group: string; items: PaletteEntry[]; start: number }[] = [];
  entries.forEach((entry, index) => {
    const last = runs[runs.length - 1];
    if (last && last.group === entry.group) last.items.push(entry);
    else runs.push({ group: entry.group, items: [entry], start: index });
  });
  return runs;
}

export function CommandPalette() {
  const open = useAppStore((state) => state.showPalette);
  const { mounted, closing } = usePresence(open);
  if (!mounted) return null;
  return createPortal(<PaletteDialog closing={closing} onClose={() => appStore.getState().setShowPalette(false)} />, document.body);
}
