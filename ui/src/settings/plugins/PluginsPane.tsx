// The Plugins pane: the marketplace and the installed collection of the
// financial data sources research may read, the user's own sources, and the
// Telegram exports card.
import { useState } from 'react';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import type { PluginRecord } from '../../ops/schemas/engine';
import { useAppStore } from '../../store/app-store';
import { useWorkspaceSlot } from '../../store/workspace-slot';
import { Button } from '../../ui/Button';
import { SearchField } from '../../ui/SearchField';
import { SegmentedControl } from '../../ui/SegmentedControl';
import { EmptySurface, LoadingRows } from '../../ui/placeholders';
import { Tag } from '../../ui/surfaces';
import { pluginNeedsAttention } from '../badges';
import { LineRow } from '../blocks/LineRow';
import { Switch } from '../../ui/Switch';
import { usePluginsList } from '../queries';
import { AddSourceSheet } from './AddSourceSheet';
import { PluginSheet } from './PluginSheet';
import { capitalised, DATA_KINDS, listedPlugins, monogram, needsKey, pluginBadge, probeText, quotaText } from './plugins';
import { TelegramExportsCard } from './TelegramExportsCard';
import { usePluginAction } from './usePluginAction';
import '../connections/connections.css';

type Collection = 'marketplace' | 'installed';

function probeSentence(plugin: PluginRecord): string {
  if (plugin.probe_sentence !== '') return plugin.probe_sentence;
  const first = plugin.kinds.map((kind) => plugin.probes[kind]).find((probe) => probe !== undefined);
  return first ? probeText(first) : '';
}

export function PluginsPane() {
  const connected = useAppStore((state) => state.conn === 'connected');
  const rearmError = useAppStore((state) => state.pluginRearmError);
  const list = usePluginsList();
  const [installedOnly, setInstalledOnly] = useWorkspaceSlot<boolean>('plugins:installedOnly', false);
  const [selected, setSelected] = useWorkspaceSlot<string | null>('plugins:selected', null);
  const [search, setSearch] = useState('');
  const [kind, setKind] = useState<string | null>(null);
  const [sheetId, setSheetId] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const action = usePluginAction();

  const plugins = list.data?.plugins ?? [];
  const installedCount = plugins.filter((plugin) => plugin.installed).length;
  const listed = listedPlugins(plugins, { installedOnly, kind, search });
  const sheetPlugin = sheetId === null ? undefined : plugins.find((plugin) => plugin.id === sheetId);

  const open = (plugin: PluginRecord) => {
    setSelected(plugin.id);
    action.clearError();
    setSheetId(plugin.id);
  };
  const toggle = (plugin: PluginRecord, enabled: boolean) => void action.run(plugin.id, () => commands.pluginUpdate(plugin.id, { enabled }));

  const browse = () => {
    setInstalledOnly(false);
    setSearch('');
    setKind(null);
  };

  const emptyTitle = installedOnly && search.trim() === '' && kind === null ? 'Your financial sources belong here.' : 'No matching plugins.';

  return (
    <>
      <div className="plugin-controls">
        <SegmentedControl<Collection>
          label="Plugin collection"
          value={installedOnly ? 'installed' : 'marketplace'}
          onChange={(value) => setInstalledOnly(value === 'installed')}
          options={[
            { value: 'marketplace', label: 'Marketplace' },
            { value: 'installed', label: `Installed (${installedCount})` },
          ]}
        />
        <Button icon="plus" disabled={!connected} onClick={() => setAdding(true)}>
          Add yours…
        </Button>
        <SearchField label="Search plugins" placeholder="Search plugins" value={search} onChange={setSearch} />
      </div>
      <div className="kind-chips" role="group" aria-label="Data kinds">
        <button type="button" className="chip" aria-pressed={kind === null} onClick={() => setKind(null)}>
          All
        </button>
        {DATA_KINDS.map((entry) => (
          <button key={entry} type="button" className="chip" aria-pressed={kind === entry} onClick={() => setKind(entry)}>
            {capitalised(entry)}
          </button>
        ))}
      </div>
      {!connected ? <p className="muted settings-text">{' Connect to the local core to manage plugins.'}</p> : null}
      {action.error !== null && sheetPlugin === undefined ? (
        <p className="pane-note pane-note-bad" role="alert">
          {action.error}
        </p>
      ) : rearmError !== null ? (
        <p className="pane-note pane-note-bad selectable" role="alert">
          {rearmError}
        </p>
      ) : null}
      {list.isError ? (
        <p className="pane-note pane-note-bad" role="alert">
          {errorText(list.error)}
        </p>
      ) : null}
      {connected && list.isLoading ? (
        <LoadingRows rows={4} />
      ) : list.data && listed.length === 0 ? (
        <EmptySurface
          title={emptyTitle}
          detail="Add a provider from Marketplace, or connect your own OpenAPI or read-only MCP source."
          action={<Button onClick={browse}>Browse Marketplace</Button>}
        />
      ) : installedOnly ? (
        <div className="row-list">
          {listed.map((plugin) => (
            <LineRow
              key={plugin.id}
              title={plugin.name}
              detail={`${probeSentence(plugin)} · ${quotaText(plugin)}`}
              badge={<Tag>{pluginBadge(plugin)}</Tag>}
              on={plugin.live_kinds.length > 0}
              attention={pluginNeedsAttention(plugin)}
              busy={action.busyId === plugin.id}
              disabled={!connected}
              selected={selected === plugin.id}
              toggle={{ label: `${plugin.name} enabled`, on: plugin.enabled, onChange: (enabled) => toggle(plugin, enabled) }}
              setup={{ title: 'Account & permissions…', run: () => open(plugin) }}
              keyUrl={plugin.key_url}
              onLinkError={action.report}
              extras={[{ title: 'Recheck capability', disabled: !connected, run: () => void action.run(plugin.id, () => commands.pluginRecheck(plugin.id)) }]}
              danger={{
                title: 'Remove plugin',
                note: 'Revokes this plugin and removes its saved API key. Sources already recorded in research stay available.',
                run: () => void action.run(plugin.id, () => commands.pluginRemove(plugin.id, needsKey(plugin))),
              }}
            />
          ))}
        </div>
      ) : (
        <div className="plugin-grid">
          {listed.map((plugin) => {
            const attention = pluginNeedsAttention(plugin);
            return (
              <section key={plugin.id} className={selected === plugin.id ? 'plugin-card plugin-card-selected' : 'plugin-card'} aria-label={plugin.name}>
                <div className="plugin-card-head">
                  <span className="plugin-monogram" aria-hidden="true">
                    {monogram(plugin)}
                  </span>
                  <span className="plugin-name">{plugin.name}</span>
                  <Tag variant="outline">{pluginBadge(plugin)}</Tag>
                </div>
                <p className="settings-text">{plugin.summary}</p>
                <p className="muted settings-line-detail">{plugin.kinds.join(' · ')}</p>
                <div className="plugin-card-foot">
                  <span className={attention ? 'tone-warn settings-line-text' : 'muted settings-line-text'}>{plugin.installed ? probeSentence(plugin) : plugin.universe}</span>
                  {plugin.installed ? (
                    <Switch on={plugin.enabled} label={`${plugin.name} enabled`} disabled={action.busyId === plugin.id || !connected} onChange={(enabled) => toggle(plugin, enabled)} />
                  ) : null}
                  <Button size="small" aria-label={`${plugin.installed ? 'Manage' : 'Add'} ${plugin.name}`} onClick={() => open(plugin)}>
                    {plugin.installed ? 'Manage' : 'Add'}
                  </Button>
                </div>
              </section>
            );
          })}
        </div>
      )}
      <TelegramExportsCard />
      <p className="muted settings-text plugin-foot">Read-only research. Keys are stored in this computer's credential vault and sent directly to the provider when authenticating.</p>
      {sheetPlugin ? <PluginSheet plugin={sheetPlugin} action={action} onClose={() => setSheetId(null)} /> : null}
      {adding ? (
        <AddSourceSheet
          onClose={() => setAdding(false)}
          onInstalled={(id) => {
            void list.refetch();
            setInstalledOnly(true);
            if (id !== null) setSelected(id);
            setAdding(false);
          }}
        />
      ) : null}
    </>
  );
}
