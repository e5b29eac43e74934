// One plugin's sheet: its account key or broker connection, capability
// probes, research permissions and, for the feed reader, its feeds.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import { formatDateTime, formatRelativeAge } from '../../format/time';
import { operations } from '../../ops/operations';
import type { PluginRecord } from '../../ops/schemas/engine';
import { appStore } from '../../store/app-store';
import { busyField } from '../../ui/busyField';
import { Button } from '../../ui/Button';
import { SheetDialog } from '../../ui/SheetDialog';
import { Spinner } from '../../ui/Spinner';
import { Tag } from '../../ui/surfaces';
import { pluginNeedsAttention } from '../badges';
import { Switch } from '../../ui/Switch';
import { SettingsCard } from '../blocks/SettingsCard';
import { approvedNow, capitalised, needsKey, pluginBadge, probeText, quotaText, toolName } from './plugins';
import type { PluginAction } from './usePluginAction';

const FEEDS_KEY = ['news', 'state', 'feeds'] as const;

function FeedsCard() {
  const client = useQueryClient();
  const feeds = useQuery({ queryKey: FEEDS_KEY, queryFn: ({ signal }) => operations.newsState(signal), retry: false });
  const [error, setError] = useState<string | null>(null);
  const list = (feeds.data as { feeds?: unknown } | undefined)?.feeds;
  const entries = Array.isArray(list) ? (list as { name?: string; url?: string; category?: string; region?: string; enabled?: boolean }[]) : [];
  return (
    <SettingsCard title="RSS feeds" note="Choose the feeds available to news research.">
      {feeds.isLoading ? (
        <div className="loading-rows" role="status" aria-label="Loading">
          <span className="skeleton" aria-hidden="true" />
          <span className="skeleton" aria-hidden="true" />
        </div>
      ) : null}
      {entries.map((feed) => {
        const name = feed.name || feed.url || '';
        const place = [feed.category, feed.region].filter((part) => part).join(' · ');
        return (
          <div key={feed.url ?? name} className="settings-line">
            <span className="settings-line-text">{`${name} · ${place}`}</span>
            <Switch
              on={feed.enabled === true}
              label={`${name} enabled`}
              onChange={(on) => {
                setError(null);
                operations
                  .setNewsFeed(feed.url ?? '', on)
                  .then(() => client.invalidateQueries({ queryKey: FEEDS_KEY }))
                  .catch((failure: unknown) => setError(errorText(failure)));
              }}
            />
          </div>
        );
      })}
      {error !== null ? (
        <p className="pane-note pane-note-bad" role="alert">
          {error}
        </p>
      ) : null}
    </SettingsCard>
  );
}

export function PluginSheet({ plugin, action, onClose }: { plugin: PluginRecord; action: PluginAction; onClose: () => void }) {
  const [key, setKey] = useState('');
  const busy = action.busyId === plugin.id;
  const attention = pluginNeedsAttention(plugin);
  const keyNeeded = needsKey(plugin);
  const probed = plugin.kinds.filter((kind) => plugin.probes[kind] !== undefined);
  const primary = !plugin.installed ? 'Connect & check' : keyNeeded ? 'Save key & check' : 'Check connection';
  const now = Date.now();

  const connect = async () => {
    const typed = key.trim();
    const ok = await action.run(plugin.id, () => commands.pluginConnect(plugin.id, plugin.installed, typed === '' ? null : typed));
    if (ok) setKey('');
  };

  return (
    <SheetDialog open onClose={onClose} title={plugin.name} width={580}>
      <div className="sheet-body">
        <div className="sheet-head">
          <Tag variant="outline">{pluginBadge(plugin)}</Tag>
          <span className="muted" />
          <Button size="small" onClick={onClose}>
            Done
          </Button>
        </div>
        <p className="settings-text">{plugin.summary}</p>
        <SettingsCard title="Account" note={plugin.universe}>
          <p className={attention ? 'settings-text tone-warn' : 'settings-text'}>{plugin.probe_sentence}</p>
          {keyNeeded ? (
            <>
              <input
                className="text-input mono"
                type="password"
                aria-label={`${plugin.name} API key`}
                placeholder={plugin.configured ? 'Paste a replacement API key' : 'Paste your API key'}
                autoComplete="off"
                spellCheck={false}
                {...busyField(busy)}
                value={key}
                onChange={(event) => setKey(event.target.value)}
              />
              <p className="muted settings-text">{`Saved in this computer's credential vault. Sent to ${plugin.hosts.join(', ')} for authentication.`}</p>
            </>
          ) : null}
          {plugin.auth.type === 'broker' ? (
            <Button
              onClick={() => {
                onClose();
                appStore.getState().setSettingsPane('connections');
              }}
            >
              Open broker connections
            </Button>
          ) : null}
          <div className="settings-actions">
            {plugin.key_url.startsWith('https://') ? (
              <Button onClick={() => commands.openExternal(plugin.key_url).catch(action.report)}>Get a key ↗</Button>
            ) : null}
            {plugin.installed ? (
              <Button disabled={!plugin.enabled || busy} onClick={() => void action.run(plugin.id, () => commands.pluginRecheck(plugin.id))}>
                Recheck
              </Button>
            ) : null}
            <Button variant="primary" disabled={busy || (keyNeeded && key.trim() === '')} onClick={() => void connect()}>
              {primary}
            </Button>
          </div>
        </SettingsCard>
        {action.error !== null ? (
          <p className="pane-note pane-note-bad" role="alert">
            {action.error}
          </p>
        ) : null}
        {probed.length > 0 ? (
          <SettingsCard title="Capability" note={quotaText(plugin)}>
            {probed.map((kind) => {
              const probe = plugin.probes[kind]!;
              return (
                <div key={kind} className="settings-line-text">
                  <span className={probe.status === 'entitled' ? '' : 'tone-warn'}>{`${capitalised(kind)} · ${probeText(probe)}`}</span>
                  <span className="settings-line-detail">{`Checked ${formatDateTime(probe.probed_ts)} (${formatRelativeAge(probe.probed_ts)})`}</span>
                </div>
              );
            })}
          </SettingsCard>
        ) : null}
        {plugin.installed && plugin.tools.length > 0 ? (
          <SettingsCard title="Research permissions" note="Approval lasts 15 minutes for the selected research tool.">
            {plugin.tools.map((tool) => {
              const permission = plugin.permissions[tool] ?? 'blocked';
              return (
                <div key={tool} className="settings-line">
                  <span className="settings-line-text">{toolName(tool)}</span>
                  {permission === 'needs_approval' ? (
                    <Button size="small" disabled={busy} onClick={() => void action.run(plugin.id, () => commands.pluginUpdate(plugin.id, { approve: tool }))}>
                      {approvedNow(plugin, tool, now) ? 'Approved' : 'Approve 15 min'}
                    </Button>
                  ) : null}
                  <select
                    className="select-input"
                    aria-label={`${tool} permission`}
                    value={permission}
                    aria-disabled={busy || undefined}
                    aria-busy={busy || undefined}
                    // Arrowing through the list changes it at once and makes the sheet busy; a disabled
                    // select would drop the focus, so while busy it stays put and a change snaps back.
                    onChange={(event) => {
                      if (busy) return;
                      void action.run(plugin.id, () => commands.pluginUpdate(plugin.id, { permissions: { [tool]: event.target.value } }));
                    }}
                  >
                    <option value="always_allow">Always allow</option>
                    <option value="needs_approval">Needs approval</option>
                    <option value="blocked">Blocked</option>
                  </select>
                </div>
              );
            })}
          </SettingsCard>
        ) : null}
        {plugin.id === 'rss' && plugin.installed ? <FeedsCard /> : null}
        {plugin.license_note !== '' ? <p className="muted settings-text">{plugin.license_note}</p> : null}
        {busy ? (
          <p className="settings-line" role="status" aria-label="Checking account">
            <Spinner size="mini" />
            <span>Checking account…</span>
          </p>
        ) : null}
      </div>
    </SheetDialog>
  );
}
