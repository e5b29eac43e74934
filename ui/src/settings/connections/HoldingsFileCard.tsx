// "Holdings file": the manual holdings from one CSV, and the import dialog.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import { operations } from '../../ops/operations';
import { PORTFOLIO_KEY } from '../../queries/keys';
import { useAppStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { SheetDialog } from '../../ui/SheetDialog';
import { LineRow } from '../blocks/LineRow';
import { SettingsCard } from '../blocks/SettingsCard';
import { csvImportMessage, manualCount, manualDetail, readCsvChoice } from '../../holdings/holdings-file';
import { markStale, PORTFOLIO_STATE_KEY } from '../../holdings/keys';
import { ManualBookReview, useManualReview } from '../../holdings/ManualBookReview';

function ImportDialog({ onClose }: { onClose: () => void }) {
  const client = useQueryClient();
  const review = useManualReview('dialog');
  const [file, setFile] = useState<{ name: string; text: string } | null>(null);
  const [pasted, setPasted] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const choose = async () => {
    let answer: unknown;
    try {
      answer = await commands.importCsvFile(['csv', 'txt']);
    } catch {
      return;
    }
    const choice = readCsvChoice(answer);
    if (choice.kind === 'message') setMessage(choice.text);
    if (choice.kind === 'file') {
      setFile({ name: choice.name, text: choice.text });
      setMessage(null);
    }
  };

  const submit = async () => {
    const csv = file ? file.text : pasted;
    setBusy(true);
    try {
      const answer = await operations.portfolioSyncCsv(csv, 'manual');
      setMessage(csvImportMessage(answer));
      markStale(client, PORTFOLIO_KEY);
    } catch (failure) {
      setMessage(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const blocked = busy || !review.data || review.data.required || (file === null && pasted.trim() === '');
  return (
    <SheetDialog open onClose={onClose} title="Import holdings (CSV)" width={460}>
      <div className="sheet-body">
        <p className="settings-text">Header: symbol, exchange, qty, avg_cost, currency. Replaces the manual holdings.</p>
        <ManualBookReview review={review} />
        <div className="settings-actions">
          <Button onClick={() => void choose()}>Choose CSV file…</Button>
        </div>
        {file ? (
          <div className="preview">
            <span className="settings-fact-key">PREVIEW</span>
            <pre className="preview-text mono selectable">{file.text.slice(0, 400)}</pre>
          </div>
        ) : null}
        <textarea className="text-area mono" aria-label="CSV text" rows={6} spellCheck={false} value={pasted} onChange={(event) => setPasted(event.target.value)} />
        {message !== null ? (
          message.startsWith('Imported') ? (
            <p className="pane-note pane-note-ok" role="status">
              {message}
            </p>
          ) : (
            <p className="pane-note pane-note-bad" role="alert">
              {message}
            </p>
          )
        ) : null}
        <div className="sheet-actions">
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={blocked} onClick={() => void submit()}>
            Import
          </Button>
        </div>
      </div>
    </SheetDialog>
  );
}

export function HoldingsFileCard() {
  const connected = useAppStore((state) => state.conn === 'connected');
  const state = useQuery({ queryKey: PORTFOLIO_STATE_KEY, queryFn: ({ signal }) => operations.portfolioState(signal), enabled: connected, retry: false });
  const review = useManualReview('card');
  const [importing, setImporting] = useState(false);
  const count = manualCount(state.data?.holdings ?? []);
  return (
    <SettingsCard
      title="Holdings file"
      note="A CSV of what you hold, for anything a broker connection cannot reach."
      info="Header: symbol, exchange, qty, avg_cost, currency. Importing replaces the manual holdings; holdings synced from a broker are untouched. The file is read on this computer and never uploaded."
    >
      <LineRow
        title="Manual (CSV)"
        detail={manualDetail(connected, count)}
        on={count > 0}
        disabled={!connected}
        setup={{ title: count > 0 ? 'Replace CSV…' : 'Import CSV…', run: () => setImporting(true) }}
      />
      {connected && review.data?.required ? <ManualBookReview review={review} /> : null}
      {importing ? <ImportDialog onClose={() => setImporting(false)} /> : null}
    </SettingsCard>
  );
}
