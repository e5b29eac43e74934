// The setup sheet of one broker (and, when managed, one connection): what it
// costs, what it reads, how to connect it, and the account's own actions.
// Nothing is created until an action needs a connection; leaving the sheet
// in any way cancels a running login.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import { nextRequestId } from '../../bridge/request-id';
import { brokers } from '../../ops/broker-wrapper';
import type { BrokerConnection, BrokerProfile } from '../../ops/schemas/brokers';
import { Button } from '../../ui/Button';
import { SheetDialog } from '../../ui/SheetDialog';
import { Tag } from '../../ui/surfaces';
import { Fact, SettingsCard } from '../blocks/SettingsCard';
import { brokerAvailability, BROWSER_LOGIN_BROKERS, callbackAddress, capabilityText, connectionHealthy, credentialTemplate, sourceHost, zerodhaLike } from './brokers';
import { BROKER_WORK_KEYS, markStale } from '../../holdings/keys';
import { ActionLine, CheckLine, ReceiptArea, TextLine } from './parts';
import type { SheetRunner } from './sheet-runner';
import { StatementImport } from './StatementImport';

export interface SetupTarget {
  broker: BrokerProfile;
  connection: BrokerConnection | null;
}

export function BrokerSetupSheet({ target, onClose }: { target: SetupTarget; onClose: () => void }) {
  const client = useQueryClient();
  const [broker, setBroker] = useState(target.broker);
  const [connection, setConnectionState] = useState<BrokerConnection | null>(target.connection);
  const connectionNow = useRef(target.connection);
  const [label, setLabel] = useState(target.connection?.label ?? target.broker.display_name);
  const [expected, setExpected] = useState('');
  const [credentialFile, setCredentialFile] = useState(false);
  const [legacyConfirmed, setLegacyConfirmed] = useState(false);
  const [confirmEmpty, setConfirmEmpty] = useState(false);
  const [busy, setBusy] = useState(false);
  const busyNow = useRef(false);
  const [error, setError] = useState<string | null>(null);
  const [receipt, setReceipt] = useState<string | null>(null);
  const [statementReset, setStatementReset] = useState(0);
  const closed = useRef(false);
  const runningLogin = useRef<number | null>(null);
  const lifetime = useRef(new AbortController());

  const adopt = (next: BrokerConnection | null) => {
    connectionNow.current = next;
    setConnectionState(next);
  };

  // Leaving by any road (Done, Escape, another screen, sign-out) ends the sheet's work.
  useEffect(() => {
    closed.current = false;
    const controller = new AbortController();
    lifetime.current = controller;
    return () => {
      closed.current = true;
      controller.abort();
      const running = runningLogin.current;
      runningLogin.current = null;
      if (running !== null) commands.brokerAuthCancel(running).catch(() => undefined);
      markStale(client, ...BROKER_WORK_KEYS);
    };
  }, [client]);

  const refresh = async (errorShown: boolean) => {
    markStale(client, ...BROKER_WORK_KEYS);
    try {
      const [list, detail] = await Promise.all([brokers.connections(), brokers.detail(broker.broker_id)]);
      if (closed.current) return;
      const id = connectionNow.current?.connection_id;
      adopt(id === undefined ? null : (list.connections ?? []).find((item) => item.connection_id === id) ?? null);
      if (detail.broker) setBroker(detail.broker);
    } catch {
      if (!closed.current && !errorShown) setError('Could not refresh the account receipt. Reopen setup to check its status.');
    }
  };

  const run = (work: () => Promise<void>) => {
    if (busyNow.current || closed.current) return;
    busyNow.current = true;
    setBusy(true);
    setError(null);
    setReceipt(null);
    void (async () => {
      let failed = false;
      try {
        await work();
      } catch (failure) {
        if (closed.current) return;
        failed = true;
        setError(errorText(failure));
      }
      if (closed.current) return;
      await refresh(failed);
      busyNow.current = false;
      if (!closed.current) setBusy(false);
    })();
  };

  const ensure = async (kind: 'api' | 'import'): Promise<BrokerConnection> => {
    if (closed.current) throw new Error('Broker setup was closed.');
    if (connectionNow.current) return connectionNow.current;
    const created = await brokers.create({ brokerId: broker.broker_id, label, connectionKind: kind });
    if (closed.current) throw new Error('Broker setup was closed.');
    if (!created.connection) throw new Error('The account could not be created.');
    adopt(created.connection);
    return created.connection;
  };

  const authenticate = (useSaved: boolean, browser: boolean) =>
    run(async () => {
      const account = await ensure('api');
      const requestId = nextRequestId();
      runningLogin.current = requestId;
      const trimmed = expected.trim();
      let answer: unknown;
      try {
        answer = await brokers.authenticate({
          connectionId: account.connection_id,
          useSaved,
          confirmLegacy: legacyConfirmed,
          browser,
          requestId,
          credentialFile,
          ...(trimmed !== '' ? { expectedAccount: trimmed } : {}),
        });
      } finally {
        if (runningLogin.current === requestId) runningLogin.current = null;
      }
      const reply = (typeof answer === 'object' && answer !== null ? answer : {}) as { ok?: unknown; cancelled?: unknown; connection?: unknown };
      if (closed.current || reply.cancelled === true) return;
      if (reply.ok !== true) throw new Error('The account was not verified.');
      if (typeof reply.connection === 'object' && reply.connection !== null) adopt(reply.connection as BrokerConnection);
      setReceipt('Account verified and saved. Reading holdings…');
      const verified = connectionNow.current ?? account;
      let applied: number;
      try {
        const synced = await brokers.sync({ connectionId: verified.connection_id, confirmEmpty: false, resource: 'holdings' }, lifetime.current.signal);
        applied = synced.applied ?? 0;
      } catch (failure) {
        if (closed.current) return;
        const reason = failure instanceof Error && failure.message !== '' ? failure.message : 'Previous holdings were kept.';
        throw new Error(`Account verified and saved, but holdings sync failed. ${reason}`, { cause: failure });
      }
      if (!closed.current) setReceipt(`Account verified. Synced ${applied} holdings.`);
    });

  const syncResource = (resource: 'holdings' | 'transactions', confirm: boolean, receiptOf: (applied: number) => string) =>
    run(async () => {
      const account = connectionNow.current;
      if (!account) return;
      const synced = await brokers.sync({ connectionId: account.connection_id, confirmEmpty: confirm, resource }, lifetime.current.signal);
      if (!closed.current) setReceipt(receiptOf(synced.applied ?? 0));
    });

  const kind = connection?.connection_kind;
  const legacyUnconfirmed = kind === 'legacy' && !legacyConfirmed;
  const browserLogin = BROWSER_LOGIN_BROKERS.has(broker.broker_id);
  const sources = broker.sources.map((address) => ({ address, host: sourceHost(address) })).filter((source) => source.host !== null);
  const runner: SheetRunner = { busy, run, ensure, setReceipt, isClosed: () => closed.current };

  return (
    <SheetDialog open onClose={onClose} title={broker.display_name || 'Broker'} width={680}>
      <div className="sheet-body">
        <div className="sheet-head">
          {connection ? <Tag tone={connectionHealthy(connection) ? 'ok' : 'neutral'}>{connection.status.replaceAll('_', ' ').toUpperCase()}</Tag> : null}
          <span className="muted">{`${brokerAvailability(broker)} · checked ${broker.checked_on}`}</span>
          <Button size="small" onClick={onClose}>
            Done
          </Button>
        </div>

        <SettingsCard
          title="Access and cost"
          note={broker.onboarding}
          info={`Prices and terms are the broker's own, checked on ${broker.checked_on}. API access and market data are billed separately by most brokers, and registration does not establish current retail operation or API access.`}
        >
          <div className="settings-facts">
            <Fact label="Availability" value={brokerAvailability(broker)} />
            <hr className="settings-rule" />
            <Fact label="API access" value={broker.api_access_price} />
            <hr className="settings-rule" />
            <Fact label="Market data" value={broker.market_data_price} />
          </div>
          {broker.implementation_caveat ? <p className="caveat">{broker.implementation_caveat}</p> : null}
          {sources.length > 0 ? (
            <div className="settings-actions">
              {sources.map((source) => (
                <button
                  key={source.address}
                  type="button"
                  className="link-button"
                  onClick={() => commands.openExternal(source.address).catch((failure: unknown) => setError(errorText(failure)))}
                >
                  {`Official source · ${source.host ?? ''}`}
                </button>
              ))}
            </div>
          ) : null}
        </SettingsCard>

        {kind !== 'import' ? (
          <SettingsCard title="Capabilities" note="What this connector has been verified to read.">
            <div className="settings-facts">
              <Fact label="Holdings" value={capabilityText(broker.capabilities.holdings)} />
              <Fact label="Transaction history" value={capabilityText(broker.capabilities.transactions)} />
              <Fact label="Live prices" value={capabilityText(broker.capabilities.live_prices)} />
              <Fact label="Historical prices" value={capabilityText(broker.capabilities.historical_prices)} />
            </div>
          </SettingsCard>
        ) : null}

        {broker.connect_enabled && kind !== 'import' ? (
          <SettingsCard
            title="Connect your account"
            note="Read-only. The token is used for account and holdings reads; Corvane never places an order."
            info="Use a personal API token obtained through the broker's official setup. The token may permit trading at the broker; Corvane restricts it to account and holdings reads. Credentials are kept in this computer's credential vault."
          >
            <TextLine label="Account label" value={label} maxLength={80} onChange={setLabel} />
            {browserLogin ? (
              <div className="connect-block">
                <h3 className="connect-title">Sign in with your broker</h3>
                <p className="settings-text">
                  {'Register this callback in your personal developer app: '}
                  <span className="mono selectable">{callbackAddress(broker.broker_id)}</span>
                </p>
                <p className="settings-text muted">
                  Enter your personal developer app’s key and secret in the native secure window, then complete password and MFA in your broker’s browser page. Your app secret is cleared after this login.
                </p>
                <TextLine label="Expected account ID" ariaLabel="Expected broker account ID" value={expected} maxLength={120} mono onChange={setExpected} />
                <div className="settings-actions">
                  <Button variant="primary" disabled={busy || legacyUnconfirmed || expected.trim() === ''} onClick={() => authenticate(false, true)}>
                    Open broker login
                  </Button>
                </div>
              </div>
            ) : null}
            <div className="connect-block">
              <h3 className="connect-title">{browserLogin ? 'Or paste a personal token' : 'Personal token'}</h3>
              <p className="settings-text muted">Enter the personal token and required fields in a native secure window. The verified session is saved in your OS vault.</p>
              <CheckLine label="Import a credential JSON file instead" checked={credentialFile} disabled={busy} onChange={setCredentialFile} />
              <pre className="preview-text mono">{credentialTemplate(broker.credential_fields)}</pre>
              {kind === 'legacy' ? <CheckLine label=" This is the same Kite account as my existing holdings" checked={legacyConfirmed} onChange={setLegacyConfirmed} /> : null}
              <div className="settings-actions">
                <Button variant="primary" disabled={busy || legacyUnconfirmed} onClick={() => authenticate(false, false)}>
                  Verify and save credentials
                </Button>
              </div>
            </div>
          </SettingsCard>
        ) : null}

        {broker.connect_enabled && kind === 'api' && connection ? (
          <SettingsCard title="This account" note={connection.account_display || 'Credentials have not been verified yet.'}>
            <ActionLine title="Reconnect from vault" detail="Re-verifies with the credentials already stored on this computer." action="Reconnect" disabled={busy} onRun={() => authenticate(true, false)} />
            <ActionLine
              title="Sync holdings"
              detail="Reads the current holdings and replaces this account's snapshot."
              action="Sync"
              disabled={busy}
              onRun={() => syncResource('holdings', confirmEmpty, (applied) => `Synced ${applied} holdings.`)}
            />
            <CheckLine label=" Confirm clearing holdings if the verified account is empty" checked={confirmEmpty} disabled={busy} onChange={setConfirmEmpty} />
            {broker.broker_id === 'zerodha' ? (
              <>
                <ActionLine
                  title="Use this account for market data"
                  detail="Quotes are independent of holdings and need the paid Connect plan."
                  action="Use"
                  disabled={busy}
                  onRun={() =>
                    run(async () => {
                      const answer = await brokers.marketData(connection.connection_id);
                      const history = answer.market_data?.historical_prices;
                      if (!closed.current) setReceipt(`Quote access verified. History: ${history ? history.replaceAll('_', ' ') : 'not verified'}.`);
                    })
                  }
                />
                <ActionLine
                  title="Use legacy market-data settings"
                  detail="Falls back to the provider keys configured in Settings → Plugins."
                  action="Revert"
                  disabled={busy}
                  onRun={() =>
                    run(async () => {
                      await brokers.marketData('');
                      if (!closed.current) setReceipt('Market data now uses your existing provider settings.');
                    })
                  }
                />
              </>
            ) : null}
            {broker.capabilities.transactions === 'today_only' ? (
              <ActionLine
                title="Sync today's trades"
                detail="The API supplies today's trades. Previously imported history stays on this device."
                action="Sync"
                disabled={busy}
                onRun={() => syncResource('transactions', false, (applied) => `Added ${applied} new trades.`)}
              />
            ) : null}
          </SettingsCard>
        ) : null}

        {broker.available_actions.includes('import_csv') && (connection === null || kind === 'import') ? (
          <StatementImport broker={broker} connection={connection} label={label} onLabel={setLabel} runner={runner} resetToken={statementReset} />
        ) : null}

        {connection ? (
          <SettingsCard
            title="Disconnect"
            note="Removes the local session. Your holdings and history stay on this device."
            info={
              zerodhaLike(broker.broker_id)
                ? 'Disconnecting logs the Zerodha session out, then deletes the stored credentials on this computer.'
                : "Disconnecting deletes the stored credentials on this computer. This broker's session stays active until you revoke it in the broker's portal."
            }
          >
            <ActionLine
              title="Disconnect account"
              detail="The stored credentials are deleted from this computer's credential vault."
              action="Disconnect"
              danger
              disabled={busy}
              onRun={() =>
                run(async () => {
                  await brokers.disconnect(connection.connection_id);
                  setStatementReset((count) => count + 1);
                  if (!closed.current) setReceipt('Disconnected. Stored holdings and history were retained.');
                })
              }
            />
          </SettingsCard>
        ) : null}

        <ReceiptArea busy={busy} error={error} receipt={receipt} />
      </div>
    </SheetDialog>
  );
}
