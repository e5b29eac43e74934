// The nine stages with their status and "Redo"; the expanded findings arrive
// with the stage record views.
import { Button } from '../../ui/Button';
import type { StageRow } from '../stages';

export interface StageRecordProps {
  rows: readonly StageRow[];
  /** Redo is locked while a run is active or the dossier is frozen. */
  locked: boolean;
  expanded: string | null;
  onExpand: (stage: string | null) => void;
  onRedo: (stage: string) => void;
}

export function StageRecord({ rows, locked, onRedo }: StageRecordProps) {
  return (
    <section className="stage-record" aria-labelledby="stage-record-title">
      <h3 id="stage-record-title" className="section-title">
        Stage record
      </h3>
      <ol className="stage-record-rows">
        {rows.map((row) => (
          <li key={row.key} className="stage-record-row" data-status={row.status}>
            <span className="stage-record-name">{row.name}</span>
            <span className="stage-record-status">{row.status.replaceAll('_', ' ')}</span>
            <Button size="small" variant="quiet" disabled={locked} aria-label={`Redo ${row.name}`} onClick={() => onRedo(row.key)}>
              Redo
            </Button>
          </li>
        ))}
      </ol>
    </section>
  );
}
