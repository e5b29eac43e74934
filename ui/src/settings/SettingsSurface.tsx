// The Settings surface: a sidebar (back, identity card, search, the pane list
// with badges, the build line) beside the chosen pane with its header and footer.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { platform } from '../platform';
import { appStore, useAppStore } from '../store/app-store';
import { useAppVersion } from '../store/version-store';
import type { SettingsPane } from '../store/surfaces';
import { Icon } from '../ui/Icon';
import { isComposing } from '../ui/composition';
import { isDialogOpen } from '../ui/dialog-stack';
import { ColumnScroll } from '../ui/layout';
import { SearchField } from '../ui/SearchField';
import { SlidingHighlight } from '../ui/SlidingHighlight';
import type { PaneBadge } from './badges';
import { installSettingsEscape } from './escape';
import { paneFooter } from './footers';
import { IdentityCard } from './IdentityCard';
import { PaneContent } from './PaneContent';
import { matchingPanes, noMatchText, selectedPane, type PaneDescriptor } from './panes';
import { useSecretPresence } from '../queries/secret-presence';
import { useBootstrapFacts } from './queries';
import { useAccountState, usePaneBadges } from './usePaneBadges';
import { platformWording, vaultName } from './wording';
import './settings.css';

function PaneRow({ pane, badge, selected, onSelect }: { pane: PaneDescriptor; badge: PaneBadge | null; selected: boolean; onSelect: () => void }) {
  return (
    <button
      type="button"
      className={selected ? 'pane-row pane-row-selected' : 'pane-row'}
      data-pill-key={pane.id}
      aria-current={selected ? 'page' : undefined}
      aria-label={badge ? `${pane.title}, ${badge.value}` : pane.title}
      title={badge ? `${pane.title}: ${badge.value}` : pane.title}
      onClick={onSelect}
    >
      <span className="pane-row-tile" aria-hidden="true">
        <Icon name={pane.icon} size={13} weight={selected ? 'semibold' : 'regular'} />
      </span>
      <span className="pane-row-title">{pane.title}</span>{' '}
      {badge ? (
        <span className={`pane-badge tone-${badge.tone}`}>
          {badge.attention ? <span className={`status-dot status-dot-${badge.tone}`} aria-hidden="true" /> : null}
          <span className="pane-badge-text">{badge.value}</span>
        </span>
      ) : null}
    </button>
  );
}

function PaneFooterView({ pane }: { pane: SettingsPane }) {
  const bootstrap = useBootstrapFacts();
  const live = useSecretPresence('voice', 'VOICE_GEMINI_API_KEY', pane === 'preferences');
  const footer = paneFooter(pane, {
    device: platformWording(platform).device,
    vault: vaultName(bootstrap.data?.vault),
    liveKeySaved: pane === 'preferences' && live.data?.present === true,
  });
  if (!footer) return null;
  return (
    <footer className="settings-footer">
      <p className="settings-boundary">
        <Icon name="lock" size={12} />
        <span>{footer.boundary}</span>
      </p>
      <p className="settings-provenance">{footer.provenance}</p>
    </footer>
  );
}

export function SettingsSurface() {
  const stored = useAppStore((state) => state.settingsPane);
  const pane = selectedPane(stored);
  const [query, setQuery] = useState('');
  const root = useRef<HTMLDivElement>(null);
  const searchField = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const queryNow = useRef(query);
  queryNow.current = query;
  const badges = usePaneBadges();
  const account = useAccountState();
  const { version } = useAppVersion();
  const listed = matchingPanes(query);
  const choose = (id: SettingsPane) => appStore.getState().setSettingsPane(id);

  useEffect(
    () =>
      installSettingsEscape({
        root: () => root.current,
        search: () => queryNow.current,
        searchField: () => searchField.current,
        clearSearch: () => setQuery(''),
        paletteOpen: () => appStore.getState().showPalette,
        dialogOpen: isDialogOpen,
        isComposing,
      }),
    [],
  );
  // A keyboard user lands in the search, the first field of the screen.
  useLayoutEffect(() => searchField.current?.focus(), []);

  return (
    <div className="settings" ref={root}>
      <nav className="settings-sidebar" aria-label="Settings">
        <button
          type="button"
          className="settings-back"
          aria-label="Back to workspace"
          title="Back to the workspace (Esc)"
          onClick={() => {
            setQuery('');
            appStore.getState().returnToWorkspace();
          }}
        >
          <Icon name="chevron-left" size={12} />
          <span>Back</span>
          {/* Drawn by the style sheet, so the button's visible words stay those of its name. */}
          <kbd className="key-hint" data-keys="esc" aria-hidden="true" />
        </button>
        <IdentityCard state={account} onOpen={() => choose('account')} />
        <SearchField
          label="Search settings"
          placeholder="Search settings"
          value={query}
          inputRef={searchField}
          onChange={setQuery}
          onSubmit={() => {
            const first = listed[0];
            if (first) choose(first.id);
          }}
        />
        <div className="pane-list" ref={list}>
          {listed.some((entry) => entry.id === pane.id) ? <SlidingHighlight container={list} value={pane.id} /> : null}
          {listed.map((entry) => (
            <PaneRow key={entry.id} pane={entry} badge={badges[entry.id]} selected={entry.id === pane.id} onSelect={() => choose(entry.id)} />
          ))}
          {listed.length === 0 ? <p className="pane-list-empty muted">{noMatchText(query)}</p> : null}
        </div>
        <div className="build-line" aria-label={`Corvane version ${version}`} role="group">
          <img src="/logo.png" alt="" className="build-logo" />
          <span>Corvane</span>
          <span className="selectable mono">{version}</span>
        </div>
      </nav>
      <main className="settings-detail" aria-labelledby="settings-pane-title">
        <header className={pane.id === 'plugins' ? 'settings-header settings-header-wide' : 'settings-header'}>
          <span className="settings-header-tile" aria-hidden="true">
            <Icon name={pane.icon} size={18} weight="semibold" />
          </span>
          <div>
            <h1 id="settings-pane-title" className="settings-title" tabIndex={-1}>
              {pane.title}
            </h1>
            <p className="settings-subtitle">{pane.subtitle}</p>
          </div>
        </header>
        <ColumnScroll id={`settings-${pane.id}`} active key={pane.id}>
          <div className={pane.id === 'plugins' ? 'settings-pane settings-pane-wide' : 'settings-pane'}>
            <PaneContent pane={pane.id} />
            <div className="settings-spacer" />
            <PaneFooterView pane={pane.id} />
          </div>
        </ColumnScroll>
      </main>
    </div>
  );
}
