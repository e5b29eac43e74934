// "Import holdings": a CSV chosen or pasted into the workspace draft, sent as the manual book.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { commands } from '../bridge/commands';
import { errorText } from '../bridge/error-text';
import { operations } from '../ops/operations';
import { PORTFOLIO_KEY } from '../queries/keys';
import { readCsvChoice } from '../holdings/holdings-file';
import { ManualBookReview, useManualReview } from '../holdings/ManualBookReview';
import { useWorkspaceSlot } from '../store/workspace-slot';
import { Button } from '../ui/Button';
import { SheetDialog } from '../ui/SheetDialog';

const FAILED = 'Could not import these holdings.';

const refusal = (answer: Readonly<Record<string, unknown>>): string | null => {
  if (answer['ok'] !== false) return null;
  const text = answer['error'] ?? answer['detail'];
  return typeof text === 'string' && text !== '' ? text : FAILED;
};

function ImportBody({ onClose }: { onClose: () => void }) {
  const client = useQueryClient();
  const review = useManualReview('portfolio');
  const [draft, setDraft] = useWorkspaceSlot<string>('portfolio:csvDraft', '');
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState(false);

  const choose = async () => {
    let answer: unknown;
    try {
      answer = await commands.importCsvFile(['csv', 'txt']);
    } catch {
      return;
    }
    const choice = readCsvChoice(answer);
    if (choice.kind === 'message') setError(choice.text);
    if (choice.kind === 'file') {
      setDraft(choice.text);
      setError(null);
    }
  };

  const submit = async () => {
    setPending(true);
    try {
      const answer = await operations.portfolioSyncCsv(draft, 'manual');
      const refused = refusal(answer);
      if (refused) {
        setError(refused);
        return;
      }
      setDraft('');
      setError(null);
      onClose();
      void client.invalidateQueries({ queryKey: PORTFOLIO_KEY });
    } catch (failure) {
      setError(errorText(failure) || FAILED);
    } finally {
      setPending(false);
    }
  };

  const blocked = pending || !review.data || review.data.required === true || draft.trim() === '';
  return (
    <div className="sheet-body import-sheet">
      <p>Choose a CSV file or paste its contents. Header: symbol,exchange,qty,avg_cost,currency</p>
      <ManualBookReview review={review} />
      <div>
        <Button onClick={() => void choose()}>Choose CSV file…</Button>
      </div>
      <textarea className="text-area mono" aria-label="CSV contents" rows={8} spellCheck={false} value={draft} onChange={(event) => setDraft(event.target.value)} />
      {error ? (
        <p className="import-error" role="alert">
          {error}
        </p>
      ) : null}
      <p className="chart-note">Import is read-only bookkeeping. Corvane never places an order.</p>
      <div className="sheet-actions">
        <Button onClick={onClose}>Cancel</Button>
        <Button variant="primary" disabled={blocked} onClick={() => void submit()}>
          Import
        </Button>
      </div>
    </div>
  );
}

export function ImportSheet({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <SheetDialog open={open} onClose={onClose} title="Import holdings" width={520}>
      {open ? <ImportBody onClose={onClose} /> : null}
    </SheetDialog>
  );
}
