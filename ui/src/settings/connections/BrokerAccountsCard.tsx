// "Broker accounts": the connections the research core keeps, the search
// that adds one, and the setup sheet that manages one.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { errorText } from '../../bridge/error-text';
import { brokers } from '../../ops/broker-wrapper';
import type { BrokerConnection } from '../../ops/schemas/brokers';
import { useAppStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { LineRow, RowList } from '../blocks/LineRow';
import { PaneNote, SettingsCard } from '../blocks/SettingsCard';
import { connectionDetail, connectionOn } from './brokers';
import { BrokerSearchDialog } from './BrokerSearchDialog';
import { BrokerSetupSheet, type SetupTarget } from './BrokerSetupSheet';
import { BROKER_CONNECTIONS_KEY, BROKER_WORK_KEYS, markStale } from '../../holdings/keys';

export function BrokerAccountsCard() {
  const client = useQueryClient();
  const connected = useAppStore((state) => state.conn === 'connected');
  const list = useQuery({ queryKey: BROKER_CONNECTIONS_KEY, queryFn: () => brokers.connections(), enabled: connected, retry: false });
  const [searching, setSearching] = useState(false);
  const [target, setTarget] = useState<SetupTarget | null>(null);
  const [busyId, setBusyId] = useState<string | null>(null);
  const [rowError, setRowError] = useState<string | null>(null);

  const act = async (connection: BrokerConnection, work: () => Promise<void>) => {
    setBusyId(connection.connection_id);
    setRowError(null);
    try {
      await work();
    } catch (failure) {
      setRowError(errorText(failure));
    } finally {
      setBusyId(null);
    }
  };

  const manage = (connection: BrokerConnection) =>
    act(connection, async () => {
      const detail = await brokers.detail(connection.broker_id);
      if (detail.broker) setTarget({ broker: detail.broker, connection });
    });

  const disconnect = (connection: BrokerConnection) =>
    act(connection, async () => {
      await brokers.disconnect(connection.connection_id);
      markStale(client, ...BROKER_WORK_KEYS);
    });

  const connections = list.data?.connections ?? [];
  const note = !connected
    ? 'Start the local engine to browse and connect brokers.'
    : rowError ?? (list.isError ? errorText(list.error) : null);

  return (
    <SettingsCard
      title="Broker accounts"
      note="Read-only. Corvane reads holdings and never places an order."
      info="API access and price feeds have separate terms with each broker. New connectors stay marked as previews until they have been verified against a real account. Disconnecting removes the stored credentials and stops the sync; the holdings already imported stay on this computer."
      trailing={
        <Button size="small" icon="plus" disabled={!connected} onClick={() => setSearching(true)}>
          Add a broker…
        </Button>
      }
    >
      {connected && list.data ? (
        <RowList empty="No broker connected.">
          {connections.map((connection) => (
            <LineRow
              key={connection.connection_id}
              title={connection.label}
              detail={connectionDetail(connection)}
              on={connectionOn(connection)}
              attention={Boolean(connection.last_error)}
              busy={busyId === connection.connection_id}
              setup={{ title: 'Manage…', run: () => void manage(connection) }}
              danger={{
                title: 'Disconnect',
                note: `Removes the stored credentials for ${connection.label}. Holdings already imported stay on this computer.`,
                run: () => void disconnect(connection),
              }}
            />
          ))}
        </RowList>
      ) : null}
      {note !== null ? <PaneNote note={{ text: note, ok: false }} /> : null}
      <BrokerSearchDialog
        open={searching}
        onClose={() => setSearching(false)}
        onChoose={(broker) => {
          setSearching(false);
          setTarget({ broker, connection: null });
        }}
      />
      {target ? (
        <BrokerSetupSheet key={`${target.broker.broker_id}:${target.connection?.connection_id ?? ''}`} target={target} onClose={() => setTarget(null)} />
      ) : null}
    </SettingsCard>
  );
}
