// "Filed stages": the nine stages with their status, coverage and redo, one
// row expanded at a time with its "Filed stage" receipt and findings.
import './stage-record.css';
import { useId, useState } from 'react';
import { istStampLabel } from '../../format/time';
import type { Stage } from '../../ops/schemas/research';
import { Button } from '../../ui/Button';
import { LedgerRow, Receipt } from '../../ui/materials/Materials';
import type { StageRow } from '../stages';
import { StageFindings } from './StageFindings';
import { coverageView, filedReceipt, redoTooltip, STATUS_WORDING, statusClass, type StatusClass } from './stage-record-view';

export interface StageRecordProps {
  rows: readonly StageRow[];
  /** The dossier answer's stage records, matched to the rows by key. */
  stages: readonly Stage[];
  /** Redo is locked while a run is active or the dossier is frozen. */
  locked: boolean;
  frozen: boolean;
  /** The expanded stage key, kept in the workspace. */
  expanded: string | null;
  onExpand: (stage: string | null) => void;
  /** The workspace's redo; the row shows its spinner until it settles. */
  onRedo: (stage: string) => Promise<unknown> | void;
  /** The clock the "ago" of the receipt stamp is measured against. */
  nowMs?: number;
}

const GLYPH: Readonly<Record<StatusClass, string>> = { complete: '\u2713', gaps: '\u25d0', notStarted: '\u25cb' };

export function StageRecord({ rows, stages, locked, frozen, expanded, onExpand, onRedo, nowMs }: StageRecordProps) {
  const [redoing, setRedoing] = useState<string | null>(null);
  const baseId = useId();

  const redo = (stage: string) => {
    setRedoing(stage);
    void Promise.resolve()
      .then(() => onRedo(stage))
      .catch(() => undefined)
      .finally(() => setRedoing(null));
  };

  return (
    <section className="stage-record card" aria-labelledby={`${baseId}-title`}>
      <h3 id={`${baseId}-title`} className="section-title">
        Filed stages
      </h3>
      <p className="stage-record-subtitle">Coverage counts supported schema fields</p>
      <ol className="stage-record-rows" aria-label="Filed stages">
        {rows.map((row) => {
          const record = stages.find((stage) => stage.key === row.key);
          const kind = statusClass(row.status);
          const open = expanded === row.key;
          const coverage = coverageView(row.coverage, record);
          const bodyId = `${baseId}-${row.key}`;
          return (
            <li key={row.key} className="stage-record-row" data-status-class={kind}>
              <div className="stage-record-head">
                <button
                  type="button"
                  className="stage-record-toggle"
                  aria-label={`${row.name}, ${STATUS_WORDING[kind]}`}
                  aria-expanded={open}
                  aria-controls={open ? bodyId : undefined}
                  onClick={() => onExpand(open ? null : row.key)}
                >
                  <span className={`stage-record-glyph glyph-${kind}`} aria-hidden="true">
                    {GLYPH[kind]}
                  </span>
                  <span className="stage-record-name">{row.name}</span>
                </button>
                {coverage ? (
                  <span className="stage-record-coverage figure" title={coverage.tooltip}>
                    {coverage.text}
                  </span>
                ) : null}
                {row.status !== 'pending' ? (
                  <Button
                    size="small"
                    variant="quiet"
                    aria-label={`Re-run ${row.name}`}
                    title={redoTooltip(row.name, frozen)}
                    disabled={redoing !== null || locked}
                    busy={redoing === row.key}
                    busyLabel="Reopening the stage"
                    onClick={() => redo(row.key)}
                  >
                    Re-run
                  </Button>
                ) : null}
              </div>
              {open ? (
                <div id={bodyId} className="stage-record-body">
                  {row.status !== 'pending' ? <FiledStageReceipt status={row.status} record={record} nowMs={nowMs} /> : null}
                  <StageFindings stage={row.key} findings={record?.findings_json} />
                </div>
              ) : null}
            </li>
          );
        })}
      </ol>
    </section>
  );
}

function FiledStageReceipt({ status, record, nowMs }: { status: string; record: Stage | undefined; nowMs?: number | undefined }) {
  const receipt = filedReceipt(status, record);
  const completed = record?.completed_ts;
  return (
    <Receipt title="Filed stage" outcome={receipt.outcome} stamp={typeof completed === 'number' && completed > 0 ? istStampLabel(completed, nowMs ?? Date.now()) : undefined}>
      {receipt.fields.map((field) => (
        <LedgerRow key={field.label} label={field.label} value={field.value} />
      ))}
    </Receipt>
  );
}
