// "Connect Zerodha Kite": the native credential window, the daily login and
// the manual request-token exchange. Leaving the sheet cancels a running login.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import { nextRequestId } from '../../bridge/request-id';
import { ENGINE_STATE_KEY, PORTFOLIO_KEY, PROVIDER_CAPABILITY_KEY } from '../../queries/keys';
import { Button } from '../../ui/Button';
import { Disclosure } from '../../ui/Disclosure';
import { SheetDialog } from '../../ui/SheetDialog';
import { readSecretPresence } from '../../queries/secret-presence';
import { KITE_CALLBACK } from './brokers';
import { freshSession, KITE_ACCESS_TOKEN, KITE_API_KEY, KITE_API_SECRET, KITE_CONSOLE, kiteOutcome, type KiteSession } from '../../holdings/kite';
import type { Note } from '../blocks/SettingsCard';
import { KITE_CREDENTIALS_KEY, KITE_STATUS_KEY, markStale } from '../../holdings/keys';
import { TextLine } from './parts';

type KiteAction = 'save' | 'login' | 'exchange';

const SENDERS = {
  save: commands.kiteCredentialsEntry,
  login: commands.kiteLoginStart,
  exchange: commands.kiteExchange,
} as const;

export function KiteSheet({ session, onNote, onClose }: { session: KiteSession | undefined; onNote: (note: Note | null) => void; onClose: () => void }) {
  const client = useQueryClient();
  const names = [KITE_API_KEY, KITE_API_SECRET, KITE_ACCESS_TOKEN];
  const stored = useQuery({
    queryKey: [...KITE_CREDENTIALS_KEY, 'sheet'],
    queryFn: async () => {
      const answer = await commands.secretStatus('portfolio', names);
      return names.map((name) => readSecretPresence(answer, name).present);
    },
    retry: false,
  });
  const [expected, setExpected] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef<number | null>(null);
  const closed = useRef(false);

  useEffect(() => {
    closed.current = false;
    return () => {
      closed.current = true;
      const id = running.current;
      running.current = null;
      if (id !== null) commands.brokerAuthCancel(id).catch(() => undefined);
    };
  }, []);

  const [keyStored = false, secretStored = false, tokenStored = false] = stored.data ?? [];
  const keysReady = keyStored && secretStored;
  const pinned = session?.pinned === true;
  const accountKnown = pinned || expected.trim() !== '';
  const loginDisabled = busy || !keysReady || !accountKnown;

  const act = async (action: KiteAction) => {
    if (running.current !== null) return;
    const requestId = nextRequestId();
    running.current = requestId;
    setBusy(true);
    setError(null);
    try {
      const trimmed = expected.trim();
      const answer = await SENDERS[action]({ expectedUserId: trimmed === '' ? null : trimmed, requestId });
      if (closed.current) return;
      const outcome = kiteOutcome(answer);
      if (outcome === 'refused') throw new Error('Kite credentials were not saved.');
      if (outcome !== null) {
        onNote(outcome);
        if (!outcome.ok) setError(outcome.text);
      }
    } catch (failure) {
      if (!closed.current) setError(errorText(failure));
    } finally {
      if (running.current === requestId) running.current = null;
      markStale(client, KITE_STATUS_KEY, KITE_CREDENTIALS_KEY, PORTFOLIO_KEY, ENGINE_STATE_KEY, PROVIDER_CAPABILITY_KEY);
      if (!closed.current) setBusy(false);
    }
  };

  const statusLine = (name: string, present: boolean) => <li key={name}>{`${name} · ${present ? 'Stored' : 'Not saved'}`}</li>;
  // A refused link is the card's note, as the card's own key-page link is.
  const openConsole = () => commands.openExternal(KITE_CONSOLE).catch((failure: unknown) => onNote({ text: errorText(failure), ok: false }));

  return (
    <SheetDialog open onClose={onClose} title="Connect Zerodha Kite" width={560}>
      <div className="sheet-body">
        <p className="muted settings-text">Equity · stored in this computer's credential vault</p>
        <p className="settings-text">Enter the API key, API secret and optional personal token in the native secure window. Blank fields preserve saved credentials.</p>
        <ul className="status-lines">
          {statusLine('API key', keyStored)}
          {statusLine('API secret', secretStored)}
          {statusLine('Access token', tokenStored)}
        </ul>
        <div className="settings-actions">
          <Button disabled={busy} onClick={() => void act('save')}>
            Enter credentials securely…
          </Button>
        </div>
        {!pinned ? (
          <TextLine
            label="Expected Zerodha account ID"
            value={expected}
            maxLength={80}
            placeholder="AB1234"
            mono
            onChange={setExpected}
            hint="The login must return this account before it can be connected."
          />
        ) : null}
        <h3 className="connect-title">Daily login</h3>
        <p className="settings-text muted">
          Zerodha flushes access tokens at 6 AM IST, so this is a once-a-day step. One click opens Kite, catches the redirect, stores today's token, and re-syncs your holdings — the API secret stays in the vault and never reaches the core. After the first connect, the same button sits on the Portfolio screen — the daily login never needs this sheet again.
        </p>
        <div className="settings-actions">
          <Button variant="primary" disabled={loginDisabled} onClick={() => void act('login')}>
            {busy ? 'Working…' : 'Log in with Kite'}
          </Button>
        </div>
        <p className="settings-text">
          {'Register this exact Redirect URL at '}
          <span className="mono selectable">{KITE_CONSOLE}</span>
          {':'}
        </p>
        <p className="mono selectable settings-text">{KITE_CALLBACK}</p>
        {error === null && freshSession(session) ? <p className="pane-note pane-note-ok">Today's token is active. Holdings sync results appear above.</p> : null}
        {error !== null ? (
          <p className="pane-note pane-note-bad" role="alert">
            {error}
          </p>
        ) : null}
        <Disclosure title="Paste the request_token manually instead">
          <p className="settings-text muted">Log in, then copy the request_token= value out of the browser address bar. It expires within minutes.</p>
          <Button disabled={loginDisabled} onClick={() => void act('exchange')}>
            Enter request token securely…
          </Button>
        </Disclosure>
        <div className="settings-line">
          <span>Scope</span>
          <span className="pill" role="img" aria-label="Scope: READ-ONLY. Quotes, holdings, and reconciliation. Cannot place orders.">
            READ-ONLY
          </span>
          <span className="muted">Quotes, holdings, and reconciliation. Cannot place orders.</span>
        </div>
        <div className="sheet-actions">
          <button type="button" className="link-button" onClick={() => void openConsole()}>
            Where do I get these?
          </button>
          <Button onClick={onClose}>Cancel</Button>
        </div>
      </div>
    </SheetDialog>
  );
}
