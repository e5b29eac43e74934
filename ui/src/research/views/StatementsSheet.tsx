// "Supply statements": figures typed from a filing go into the core's
// statements table. A preview parses without writing; Write sends only the
// text whose accepted preview is on screen, so the user writes what they saw.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { researchOps } from '../../ops/research-ops';
import { Button } from '../../ui/Button';
import { SheetDialog } from '../../ui/SheetDialog';
import { isRefused } from '../inputs/core-refusals';
import '../inputs/inputs.css';
import {
  canWrite,
  previewView,
  STATEMENTS_LABEL_REQUIRED,
  statementsBody,
  statementsRefusalText,
  writeView,
  type SeenPreview,
  type WriteView,
} from '../inputs/statements';
import { refreshWorkspaceQueries } from '../queries';

export const STATEMENTS_TEXTS = {
  lede: 'Type figures from a filing you are entitled to read. They land in the same table the forensic screens and period comparison read from, marked provider=operator — visibly not a vendor filing, and never overwritten by one without your say-so.',
  hint: 'One row per period. Headers accept the annual report\'s own words — "Trade Receivables" works as well as totalReceivables. Period accepts 2024-03-31, Mar 2024, or FY24.',
  sample: 'period,statement,totalRevenue,netIncome\n2024-03-31,income,900000,80000\nFY23,income,810000,68000',
  writeGate: 'Preview the current text first — the write button reads the parse you have seen, not one you have not.',
  overwriteWarning:
    'Check your source first. An overwrite is recorded as a restatement, which stage 4 reads as "the company restated its accounts" — a transcription slip here invents a governance red flag. Left off, these rows are skipped and everything else still writes.',
} as const;

export interface StatementsSheetProps {
  open: boolean;
  onClose: () => void;
  subject: string;
}

const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));

function Lines({ lines }: { lines: readonly string[] }) {
  return (
    <ul className="statements-lines">
      {lines.map((line, index) => (
        <li key={index}>{line}</li>
      ))}
    </ul>
  );
}

function Preview({ seen, overwrite, onOverwrite }: { seen: SeenPreview; overwrite: boolean; onOverwrite: (on: boolean) => void }) {
  const view = previewView(seen.answer);
  return (
    <section className="statements-preview" aria-label="Preview">
      <h3>Preview — nothing has been written yet</h3>
      {view.errors.length > 0 ? <Lines lines={view.errors} /> : null}
      {view.periods.length > 0 ? (
        <>
          <h4>Periods resolved — check these before writing</h4>
          <Lines lines={view.periods} />
        </>
      ) : null}
      {view.statements ? <p>{view.statements}</p> : null}
      {view.unmapped ? <p>{view.unmapped}</p> : null}
      {view.warnings.length > 0 ? <Lines lines={view.warnings} /> : null}
      {view.conflictCount ? (
        <div className="statements-conflicts">
          <h4>{view.conflictCount}</h4>
          <Lines lines={view.conflicts} />
          <label className="statements-overwrite">
            <input type="checkbox" checked={overwrite} onChange={(event) => onOverwrite(event.target.checked)} />
            Overwrite the stored figures with mine
          </label>
          <p className="statements-warning">{STATEMENTS_TEXTS.overwriteWarning}</p>
        </div>
      ) : null}
    </section>
  );
}

function Written({ view }: { view: WriteView }) {
  return (
    <section className="statements-result" role="status" aria-label="Written">
      <p>{view.wrote}</p>
      {view.computing ? (
        <>
          <h4>Screens computing now</h4>
          <p>{view.computing}</p>
        </>
      ) : null}
      {view.missing.length > 0 ? (
        <>
          <h4>Still waiting — add these columns next</h4>
          <Lines lines={view.missing} />
        </>
      ) : null}
    </section>
  );
}

function StatementsForm({ subject, onClose }: { subject: string; onClose: () => void }) {
  const queryClient = useQueryClient();
  const [csv, setCsv] = useState('');
  const [sourceLabel, setSourceLabel] = useState('');
  const [exchange, setExchange] = useState('');
  const [overwrite, setOverwrite] = useState(false);
  const [seen, setSeen] = useState<SeenPreview | null>(null);
  const [written, setWritten] = useState<WriteView | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [working, setWorking] = useState<'preview' | 'write' | null>(null);
  const writable = canWrite(seen, csv);

  const send = async (dryRun: boolean) => {
    if (working) return;
    if (!sourceLabel.trim()) {
      setProblem(STATEMENTS_LABEL_REQUIRED);
      return;
    }
    setWorking(dryRun ? 'preview' : 'write');
    setProblem(null);
    setWritten(null);
    try {
      const { status, data } = await researchOps.ingestStatements(statementsBody({ csv, subject, sourceLabel, exchange, overwrite }, dryRun));
      const refused = isRefused(status, data);
      if (refused) setProblem(statementsRefusalText(data));
      if (dryRun) {
        setSeen({ csv, accepted: !refused && data.ok === true, answer: data });
      } else if (!refused) {
        setSeen(null);
        setWritten(writeView(data));
        refreshWorkspaceQueries(queryClient, subject);
      }
    } catch (error) {
      setProblem(message(error));
    } finally {
      setWorking(null);
    }
  };

  return (
    <div className="statements-sheet">
      <p className="panel-subtitle">{STATEMENTS_TEXTS.lede}</p>
      <p className="caption">{STATEMENTS_TEXTS.hint}</p>
      <pre className="statements-sample">{STATEMENTS_TEXTS.sample}</pre>
      <div className="statements-fields">
        <label className="field">
          <span className="field-label">Statements (CSV)</span>
          <textarea rows={8} spellCheck={false} value={csv} onChange={(event) => setCsv(event.target.value)} />
        </label>
        <label className="field">
          <span className="field-label">Source label (required)</span>
          <input placeholder="e.g. FY24 annual report, standalone P&L, page 112" value={sourceLabel} onChange={(event) => setSourceLabel(event.target.value)} />
        </label>
        <label className="field">
          <span className="field-label">Exchange (optional)</span>
          <input placeholder="BSE" value={exchange} onChange={(event) => setExchange(event.target.value)} />
        </label>
      </div>
      {problem ? (
        <p role="alert" className="statements-problem">
          {problem}
        </p>
      ) : null}
      {seen && seen.csv === csv ? <Preview seen={seen} overwrite={overwrite} onOverwrite={setOverwrite} /> : null}
      {written ? <Written view={written} /> : null}
      <div className="sheet-actions">
        <Button disabled={working !== null || !csv.trim()} busy={working === 'preview'} busyLabel="Previewing" onClick={() => void send(true)}>
          Preview
        </Button>
        <Button
          variant="primary"
          disabled={working !== null || !writable}
          busy={working === 'write'}
          busyLabel="Writing"
          {...(writable ? {} : { title: STATEMENTS_TEXTS.writeGate })}
          onClick={() => void send(false)}
        >
          Write
        </Button>
        <Button variant="ghost" onClick={onClose}>
          Done
        </Button>
      </div>
    </div>
  );
}

export function StatementsSheet({ open, onClose, subject }: StatementsSheetProps) {
  return (
    <SheetDialog open={open} onClose={onClose} title={`Supply statements — ${subject}`} width={640} focusFirst>
      <StatementsForm subject={subject} onClose={onClose} />
    </SheetDialog>
  );
}
