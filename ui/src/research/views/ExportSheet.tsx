// The export of one dossier: the core writes the PDF from stored findings and,
// when asked, its gateway delivers it.
import './position.css';
import { useEffect, useRef, useState } from 'react';
import { operations } from '../../ops/operations';
import { Switch } from '../../ui/Switch';
import { appStore, useAppStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { SheetDialog } from '../../ui/SheetDialog';
import { DELIVER_LEDE, exportOutcome, LOCAL_LEDE, type ExportOutcome } from './export-view';

export interface ExportSheetProps {
  open: boolean;
  onClose: () => void;
  subject: string;
}

type Shown = ExportOutcome | { ok: false; text: string };

const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));

function Outcome({ shown }: { shown: Shown }) {
  if (!shown.ok) return <p className="export-failed">{shown.text}</p>;
  return (
    <>
      <p>
        <strong>{shown.fileName}</strong>
      </p>
      {shown.path ? <p className="export-path">{shown.path}</p> : null}
      <p>
        <span>{shown.size}</span> · <span>{shown.pages}</span>
      </p>
      {shown.delivery ? <p className={shown.delivery.delivered ? undefined : 'export-failed'}>{shown.delivery.text}</p> : null}
    </>
  );
}

export function ExportSheet({ open, onClose, subject }: ExportSheetProps) {
  const connected = useAppStore((state) => state.conn === 'connected');
  const [deliver, setDeliver] = useState(false);
  const [running, setRunning] = useState(false);
  const [shown, setShown] = useState<Shown | null>(null);
  const [exported, setExported] = useState(false);
  // An answer that arrives after the sheet closed, or after another sign-in, is dropped.
  const attempt = useRef(0);

  useEffect(() => {
    attempt.current += 1;
    if (!open) return;
    setDeliver(false);
    setRunning(false);
    setShown(null);
    setExported(false);
  }, [open]);

  const build = async () => {
    const mine = ++attempt.current;
    const generation = appStore.getState().sessionGeneration;
    const asked = deliver;
    const current = () => mine === attempt.current && appStore.getState().sessionGeneration === generation;
    setRunning(true);
    setShown(null);
    try {
      const answer = await operations.requestResearchReport(subject, asked);
      if (!current()) return;
      const outcome = exportOutcome(answer, asked);
      setShown(outcome);
      if (outcome.ok) setExported(true);
    } catch (error) {
      if (current()) setShown({ ok: false, text: message(error) });
    } finally {
      if (current()) setRunning(false);
    }
  };

  return (
    <SheetDialog open={open} onClose={onClose} title={`Export ${subject}`}>
      <div className="export-switch">
        <Switch on={deliver} label="Deliver via Telegram" disabled={running} onChange={setDeliver} />
        <span aria-hidden="true">Deliver via Telegram</span>
      </div>
      <p className="export-lede">{deliver ? DELIVER_LEDE : LOCAL_LEDE}</p>
      <div className="export-result" role="status">
        {shown ? <Outcome shown={shown} /> : null}
      </div>
      <div className="sheet-actions">
        <Button onClick={onClose}>Close</Button>
        <Button variant="primary" busy={running} busyLabel="Building the PDF" disabled={!connected} onClick={() => void build()}>
          {exported ? 'Re-export' : 'Build PDF'}
        </Button>
      </div>
    </SheetDialog>
  );
}
