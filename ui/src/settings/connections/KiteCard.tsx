// "Brokers": the Zerodha Kite credentials kept in the vault, their session,
// the pause switch, verification, disconnect, and the Kite sheet.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import { operations } from '../../ops/operations';
import { PORTFOLIO_KEY } from '../../queries/keys';
import { useAppStore } from '../../store/app-store';
import { Icon } from '../../ui/Icon';
import { Tag } from '../../ui/surfaces';
import { LineRow } from '../blocks/LineRow';
import { PaneNote, SettingsCard, type Note } from '../blocks/SettingsCard';
import { readSecretPresence } from '../../queries/secret-presence';
import { freshSession, KITE_ACCESS_TOKEN, KITE_API_KEY, KITE_API_SECRET, KITE_CONSOLE, kiteDetail, kiteNeedsAttention, readKiteSession } from '../../holdings/kite';
import { KITE_CREDENTIALS_KEY, KITE_STATUS_KEY, markStale } from '../../holdings/keys';
import { KiteSheet } from './KiteSheet';

export const KITE_POLL_MS = 60_000;
const SCOPE = 'portfolio';

export function useKiteSession() {
  return useQuery({ queryKey: KITE_STATUS_KEY, queryFn: async () => readKiteSession(await commands.kiteStatus()), refetchInterval: KITE_POLL_MS, retry: false });
}

export function KiteCard() {
  const client = useQueryClient();
  const connected = useAppStore((state) => state.conn === 'connected');
  const names = [KITE_API_KEY, KITE_API_SECRET];
  const credentials = useQuery({
    queryKey: [...KITE_CREDENTIALS_KEY, 'card'],
    queryFn: async () => {
      const answer = await commands.secretStatus(SCOPE, names);
      const key = readSecretPresence(answer, KITE_API_KEY);
      const secret = readSecretPresence(answer, KITE_API_SECRET);
      return { stored: key.present || secret.present, on: key.enabled };
    },
    retry: false,
  });
  const session = useKiteSession();
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<Note | null>(null);
  const [sheetOpen, setSheetOpen] = useState(false);

  const facts = credentials.data ?? { stored: false, on: true };
  const kite = session.data;
  const fresh = freshSession(kite);

  const act = async (work: () => Promise<Note | null>) => {
    setBusy(true);
    try {
      setNote(await work());
    } catch (failure) {
      setNote({ text: errorText(failure), ok: false });
    } finally {
      setBusy(false);
    }
  };

  const toggle = (on: boolean) =>
    act(async () => {
      try {
        await commands.secretSetEnabled(SCOPE, KITE_API_KEY, on);
        await commands.secretSetEnabled(SCOPE, KITE_ACCESS_TOKEN, on);
      } finally {
        markStale(client, KITE_CREDENTIALS_KEY, PORTFOLIO_KEY);
      }
      return null;
    });

  const verify = () =>
    act(async () => {
      try {
        const answer = await operations.portfolioSyncBroker('kite');
        if (answer.ok) return { text: 'Zerodha Kite verified — read-only.', ok: true };
        return { text: answer.detail || 'Kite sync failed', ok: false };
      } finally {
        markStale(client, PORTFOLIO_KEY);
      }
    });

  const disconnect = () =>
    act(async () => {
      try {
        if (kite?.connected || kite?.pinned) await commands.kiteDisconnect();
        await commands.secretDelete(SCOPE, KITE_API_KEY);
        await commands.secretDelete(SCOPE, KITE_API_SECRET);
      } finally {
        markStale(client, KITE_CREDENTIALS_KEY, KITE_STATUS_KEY, PORTFOLIO_KEY);
      }
      return { text: 'Zerodha Kite disconnected.', ok: true };
    });

  return (
    <>
      <SettingsCard
        title="Brokers"
        note="Holdings sync only. Off pauses the sync and leaves the credentials in your credential vault."
        info="Broker credentials are stored in this computer's credential vault under their exact names and never come back to this window — reveal and copy are refused host-side. Verifying is a read-only round-trip: the keys go to the local core and a holdings sync is attempted. There is no order endpoint in this product, so nothing here could place a trade."
      >
        <LineRow
          title="Zerodha Kite"
          badge={<Tag variant="outline">KITE</Tag>}
          detail={kiteDetail(facts, kite)}
          on={facts.stored && facts.on && fresh}
          attention={kiteNeedsAttention(facts, kite)}
          busy={busy}
          disabled={!connected}
          {...(facts.stored ? { toggle: { label: 'Zerodha Kite on', on: facts.on, onChange: (on: boolean) => void toggle(on) } } : {})}
          setup={{ title: facts.stored ? 'Update credentials…' : 'Connect…', run: () => setSheetOpen(true) }}
          keyUrl={KITE_CONSOLE}
          onLinkError={(failure) => setNote({ text: errorText(failure), ok: false })}
          extras={facts.stored ? [{ title: 'Verify now', disabled: !connected, run: () => void verify() }] : []}
          {...(facts.stored
            ? { danger: { title: 'Disconnect', note: 'Removes the Zerodha Kite credentials from this computer. Your holdings stay; they stop syncing.', run: () => void disconnect() } }
            : {})}
        />
      </SettingsCard>
      <p className="settings-boundary connections-boundary">
        <Icon name="lock" size={12} />
        <span>Every connection here is read-only. Corvane syncs holdings and never places, stages or queues an order — there is no order endpoint in the app to do it with.</span>
      </p>
      <PaneNote note={note} />
      {sheetOpen ? <KiteSheet session={kite} onNote={setNote} onClose={() => setSheetOpen(false)} /> : null}
    </>
  );
}
