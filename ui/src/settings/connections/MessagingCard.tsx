// "Messaging": the chat gateways the research core runs, their tokens in the
// vault's gateway scope, and each channel's sheet.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import { operations } from '../../ops/operations';
import { useAppStore } from '../../store/app-store';
import { LineRow } from '../blocks/LineRow';
import { SettingsCard } from '../blocks/SettingsCard';
import { ChannelSheet } from './ChannelSheet';
import { CHANNELS, channelLive, channelNames, channelOn, channelStatus, channelStored, enableValues, GATEWAY_NAMES, GATEWAY_SCOPE, presentNames, type Channel } from './channels';
import { GATEWAY_CREDENTIALS_KEY, GATEWAY_STATE_KEY, markStale } from '../../holdings/keys';

export const GATEWAY_POLL_MS = 30_000;

export function MessagingCard() {
  const client = useQueryClient();
  const connected = useAppStore((state) => state.conn === 'connected');
  const gateway = useQuery({ queryKey: GATEWAY_STATE_KEY, queryFn: () => operations.gatewayState(), enabled: connected, refetchInterval: GATEWAY_POLL_MS, retry: false });
  const credentials = useQuery({
    queryKey: GATEWAY_CREDENTIALS_KEY,
    queryFn: async () => {
      const present = presentNames(await commands.secretStatus(GATEWAY_SCOPE, GATEWAY_NAMES));
      // Whether a stored channel was switched off; the core cannot say so while it is offline.
      const enabled = present.size > 0 ? await commands.gatewayValues().then(enableValues, () => undefined) : undefined;
      return { present, enabled };
    },
    retry: false,
  });
  const [busyId, setBusyId] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [sheet, setSheet] = useState<Channel | null>(null);

  const present = credentials.data?.present ?? new Set<string>();
  const enabled = credentials.data?.enabled;
  const reported = gateway.data?.channelList ?? [];
  const known = new Set(CHANNELS.map((channel) => channel.id));
  const extra = reported.filter((entry) => !known.has(entry.channel));
  const refresh = () => markStale(client, GATEWAY_STATE_KEY, GATEWAY_CREDENTIALS_KEY);

  const act = async (channel: Channel, work: () => Promise<string>, failureText?: string) => {
    setBusyId(channel.id);
    try {
      setMessage(await work());
    } catch (failure) {
      setMessage(failureText ?? errorText(failure));
    } finally {
      setBusyId(null);
      refresh();
    }
  };

  const toggle = (channel: Channel, on: boolean) =>
    act(
      channel,
      async () => {
        await commands.secretSet(GATEWAY_SCOPE, channel.enableKey, on ? '1' : '0');
        await operations.reloadGateway();
        return `${channel.title} ${on ? 'on' : 'off'}.`;
      },
      'Could not reach the gateway.',
    );

  const remove = (channel: Channel) =>
    act(channel, async () => {
      for (const name of channelNames(channel)) await commands.secretDelete(GATEWAY_SCOPE, name);
      await operations.reloadGateway();
      return `${channel.title} deleted.`;
    });

  return (
    <SettingsCard
      title="Messaging"
      note="Chat with Corvane from anywhere — same brain as this app. Only your own id is ever answered."
      info="Channel tokens are stored in this computer's credential vault and handed to the local core over loopback. Destinations and transport settings are saved with the tokens. Quiet hours hold status pings; errors always break through."
    >
      <div className="row-list">
        {CHANNELS.map((channel) => {
          const report = reported.find((entry) => entry.channel === channel.id);
          const stored = channelStored(channel, present);
          const on = channelOn(channel, report, present, enabled);
          return (
            <LineRow
              key={channel.id}
              title={channel.title}
              detail={channelStatus(report, on)}
              on={on}
              attention={on && !channelLive(report)}
              busy={busyId === channel.id}
              disabled={!connected}
              {...(stored ? { toggle: { on, onChange: (next: boolean) => void toggle(channel, next) } } : {})}
              setup={{ title: stored ? 'Edit tokens…' : 'Set up…', run: () => setSheet(channel) }}
              {...(stored
                ? { danger: { title: 'Delete', note: `Removes the ${channel.title} tokens from this computer and from the running gateway.`, run: () => void remove(channel) } }
                : {})}
            />
          );
        })}
      </div>
      {extra.length > 0 ? (
        <div className="reported-channels">
          <h3 className="connect-title">Reported by the core — not in this build</h3>
          <ul className="status-lines">
            {extra.map((entry) => (
              <li key={entry.channel} className="settings-line">
                <span className={`status-dot status-dot-${entry.connected ? 'ok' : 'neutral'}`} aria-hidden="true" />
                <span className="mono">{entry.channel}</span>
                <span className="muted">read-only</span>
              </li>
            ))}
          </ul>
        </div>
      ) : null}
      {message !== null ? (
        <p className="pane-note" role="status">
          {message}
        </p>
      ) : null}
      {sheet ? (
        <ChannelSheet
          channel={sheet}
          onClose={() => setSheet(null)}
          onSaved={() => {
            setMessage(`${sheet.title} saved — channels restarted.`);
            refresh();
            setSheet(null);
          }}
        />
      ) : null}
    </SettingsCard>
  );
}
