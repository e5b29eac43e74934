// The setup sheet's statement import: a holdings or trade CSV, or a PDF
// statement held in memory for at most three minutes, previewed and then
// committed after review.
import { useEffect, useRef, useState } from 'react';
import { commands } from '../../bridge/commands';
import { brokers } from '../../ops/broker-wrapper';
import type { BrokerAnswer, BrokerConnection, BrokerProfile } from '../../ops/schemas/brokers';
import { useAppStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { SegmentedControl } from '../../ui/SegmentedControl';
import { SettingsCard } from '../blocks/SettingsCard';
import type { SheetRunner } from './sheet-runner';
import { ActionLine, CheckLine, TextLine } from './parts';
import {
  canCommit,
  columnMap,
  commitReceipt,
  holdingCost,
  holdingName,
  holdingQuantity,
  HOLDINGS_COLUMNS,
  PDF_HOLD_MS,
  pdfAcceptable,
  previewSummary,
  tradeLine,
  type ImportResource,
} from './statement';

interface PendingStatement {
  connectionId: string;
  documentBase64: string;
  password: string;
}

const EXPIRED = 'Choose the statement again; its private preview has expired.';

export interface StatementImportProps {
  broker: BrokerProfile;
  connection: BrokerConnection | null;
  label: string;
  onLabel: (label: string) => void;
  runner: SheetRunner;
  /** Changes when the sheet disconnected: the preview goes. */
  resetToken: number;
}

export function StatementImport({ broker, connection, label, onLabel, runner, resetToken }: StatementImportProps) {
  const [resource, setResource] = useState<ImportResource>('holdings');
  const [mapping, setMapping] = useState(false);
  const [columns, setColumns] = useState<Record<string, string>>({});
  const [password, setPassword] = useState('');
  const [preview, setPreview] = useState<BrokerAnswer | null>(null);
  const [custody, setCustody] = useState<NonNullable<BrokerAnswer['accounts']>>([]);
  const [confirmEmpty, setConfirmEmpty] = useState(false);
  const [confirmOverlap, setConfirmOverlap] = useState(false);
  const pending = useRef<PendingStatement | null>(null);
  const expiry = useRef<ReturnType<typeof setTimeout> | null>(null);
  const generation = useAppStore((state) => state.sessionGeneration);

  const dropPending = () => {
    if (expiry.current !== null) clearTimeout(expiry.current);
    expiry.current = null;
    pending.current = null;
  };

  // The statement and its password never outlive the sheet or the session.
  useEffect(() => dropPending, [generation]);
  useEffect(() => {
    setPreview(null);
    setCustody([]);
    dropPending();
  }, [resetToken]);

  const clearPreview = () => {
    setPreview(null);
    setCustody([]);
  };

  const changeResource = (next: ImportResource) => {
    setResource(next);
    clearPreview();
    dropPending();
    setPassword('');
  };

  const adoptPreview = (answer: BrokerAnswer) => {
    setPreview(answer);
    setCustody([]);
    setConfirmEmpty(false);
    setConfirmOverlap(false);
  };

  const chooseCsv = () =>
    runner.run(async () => {
      const answer = (await commands.importCsvFile(['csv'])) as Record<string, unknown> | null;
      if (answer === null || runner.isClosed()) return;
      if ('error' in answer || typeof answer['text'] !== 'string') throw new Error('The CSV could not be read.');
      dropPending();
      setCustody([]);
      const account = await runner.ensure('import');
      const answered = await brokers.preview({
        connectionId: account.connection_id,
        csv: answer['text'],
        resource,
        columns: resource === 'holdings' && mapping ? columnMap(columns) : undefined,
      });
      if (!runner.isClosed()) adoptPreview(answered);
    });

  const previewStatement = async (custodyAccount: string) => {
    const statement = pending.current;
    if (!statement) throw new Error(EXPIRED);
    try {
      const answer = await brokers.previewStatement({ ...statement, custodyAccount });
      if (pending.current !== statement) throw new Error(EXPIRED);
      if (answer.requires_account_selection) {
        setCustody(answer.accounts ?? []);
        runner.setReceipt('Select one custody account. Re-enter the PDF password if required.');
        return;
      }
      adoptPreview(answer);
      dropPending();
    } catch (failure) {
      dropPending();
      clearPreview();
      throw failure;
    }
  };

  const choosePdf = () =>
    runner.run(async () => {
      dropPending();
      clearPreview();
      const typed = password;
      setPassword('');
      const answer = (await commands.importPdfFile()) as Record<string, unknown> | null;
      if (answer === null || runner.isClosed()) return;
      if (!pdfAcceptable(answer)) throw new Error('Choose a PDF of at most 4 MB.');
      const account = await runner.ensure('import');
      if (runner.isClosed()) return;
      pending.current = { connectionId: account.connection_id, documentBase64: String(answer['content_b64']), password: typed };
      expiry.current = setTimeout(() => {
        expiry.current = null;
        pending.current = null;
        clearPreview();
        runner.setReceipt('Statement selection expired. Choose the PDF again.');
      }, PDF_HOLD_MS);
      await previewStatement('');
    });

  const commit = () =>
    runner.run(async () => {
      if (!preview?.preview_id || !connection) return;
      const answer = await brokers.commit({ connectionId: connection.connection_id, previewId: preview.preview_id, confirmEmpty, confirmOverlap });
      if (runner.isClosed()) return;
      runner.setReceipt(commitReceipt(answer.applied, preview.resource ?? resource));
      setPreview(null);
    });

  const { busy } = runner;
  const overlap = preview?.possible_custody_overlap ?? [];
  const previewResource = preview?.resource ?? resource;
  const previewCount = preview?.count ?? 0;
  const holdings = preview?.holdings ?? [];

  return (
    <SettingsCard
      title="Import statements"
      note="Reviewed import: nothing is written until you have seen the preview."
      info={
        <>
          Holdings CSV columns: symbol, exchange, isin, qty, avg_cost, currency. Leave avg_cost blank when unknown; use INR and a validated NSE/BSE listing or ISIN, and consolidate duplicate lots before importing.
          <br />
          <br />
          Trade CSV columns: trade_id, symbol, exchange, side, qty, price, executed_at, and optionally fee and currency. Use buy/sell and an ISO date/time; times without a zone are read as India time, and trades are appended by ID.
          <br />
          <br />
          PDF support covers selectable-text holdings tables carrying an account ID, statement date, ISIN, security, quantity and a total securities count. Other CAS layouts need a CSV export.
        </>
      }
    >
      {!broker.connect_enabled ? <TextLine label="Account label" value={label} maxLength={80} onChange={onLabel} /> : null}
      <SegmentedControl<ImportResource>
        label="Import"
        value={resource}
        onChange={changeResource}
        options={[
          { value: 'holdings', label: 'Holdings snapshot' },
          { value: 'transactions', label: 'Trade history' },
        ]}
      />
      <p className="mono settings-text">
        {resource === 'holdings' ? 'symbol, exchange, isin, qty, avg_cost, currency' : 'trade_id, symbol, exchange, side, qty, price, executed_at · optional fee, currency'}
      </p>
      {resource === 'holdings' ? (
        <>
          <CheckLine
            label=" Map columns from a broker CSV"
            checked={mapping}
            onChange={(checked) => {
              setMapping(checked);
              clearPreview();
            }}
          />
          {mapping ? (
            <div className="column-map">
              {HOLDINGS_COLUMNS.map((column) => (
                <TextLine
                  key={column}
                  label={column}
                  ariaLabel={`Source column for ${column}`}
                  placeholder="Source column"
                  value={columns[column] ?? ''}
                  onChange={(value) => {
                    setColumns({ ...columns, [column]: value });
                    clearPreview();
                  }}
                />
              ))}
            </div>
          ) : null}
          <TextLine label="PDF password" placeholder="If the statement is encrypted" value={password} maxLength={256} secret onChange={setPassword} />
        </>
      ) : null}
      <div className="settings-actions">
        <Button disabled={busy} onClick={chooseCsv}>
          Choose CSV and preview…
        </Button>
        {resource === 'holdings' ? (
          <Button disabled={busy} onClick={choosePdf}>
            Choose statement PDF…
          </Button>
        ) : null}
      </div>
      {custody.map((account) => (
        <ActionLine
          key={account.id}
          title={`Account ${account.display}`}
          detail={`${account.count} securities in this custody account.`}
          action="Review"
          disabled={busy}
          onRun={() => runner.run(() => previewStatement(account.id))}
        />
      ))}
      {preview?.preview_id && connection ? (
        <section className="statement-preview" aria-label="Preview">
          <h3 className="connect-title">Preview</h3>
          <p className="settings-text">{previewSummary(preview)}</p>
          {previewResource === 'transactions' ? (
            <div className="mono trade-lines">
              {(preview.transactions ?? []).map((trade) => (
                <div key={trade.external_id}>{tradeLine(trade)}</div>
              ))}
            </div>
          ) : holdings.length > 0 ? (
            <>
              <p className="muted settings-text">Up to 100 rows</p>
              <table className="privacy-table">
                <thead>
                  <tr>
                    <th scope="col">Holding</th>
                    <th scope="col">Quantity</th>
                    <th scope="col">Average cost (INR)</th>
                  </tr>
                </thead>
                <tbody>
                  {holdings.slice(0, 100).map((holding, index) => (
                    <tr key={`${holding.symbol}-${index}`}>
                      <td>{holdingName(holding)}</td>
                      <td>{holdingQuantity(holding)}</td>
                      <td>{holdingCost(holding)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </>
          ) : null}
          {overlap.length > 0 ? (
            <>
              <p className="settings-text tone-warn">{`Also present in other accounts: ${overlap.join(', ')}`}</p>
              <CheckLine label=" These are separate assets and should be counted again" checked={confirmOverlap} onChange={setConfirmOverlap} />
            </>
          ) : null}
          {previewResource !== 'transactions' && previewCount === 0 ? (
            <CheckLine label=" Clear this account's previous holdings" checked={confirmEmpty} onChange={setConfirmEmpty} />
          ) : null}
          <div className="settings-actions">
            <Button
              variant="primary"
              disabled={!canCommit({ busy, resource: previewResource, count: previewCount, overlap, confirmOverlap, confirmEmpty })}
              onClick={commit}
            >
              Commit reviewed import
            </Button>
          </div>
        </section>
      ) : null}
    </SettingsCard>
  );
}
