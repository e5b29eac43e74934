// The run panel: title, subtitle, the primary button, the stage rail, the
// evidence line and the error line; an instrument panel while running.
import type { ReactNode } from 'react';
import { InstrumentSheet } from '../../ui/materials/Materials';
import { Button } from '../../ui/Button';
import { StageRail } from '../../ui/StageRail';
import type { StageRow } from '../stages';
import type { PanelAction, RunPanelView } from './run-panel-view';

export function RunPanel({ view, rows, onAction }: { view: RunPanelView; rows: readonly StageRow[]; onAction: (action: PanelAction) => void }) {
  const body: ReactNode = (
    <div className="run-panel" data-state={view.state}>
      <div className="run-panel-head">
        <div>
          <h3 className="section-title">{view.title}</h3>
          <p className="panel-subtitle">{view.subtitle}</p>
        </div>
        {view.button ? (
          <Button
            variant={view.button.action === 'stop' ? 'default' : 'primary'}
            title={view.button.title}
            disabled={view.button.disabled}
            onClick={() => view.button && onAction(view.button.action)}
          >
            {view.button.label}
          </Button>
        ) : null}
      </div>
      <StageRail
        stages={rows.map((row) => ({ stage_key: row.key, name: row.name, status: row.status }))}
        running={view.state === 'running'}
        {...(view.cursor !== undefined ? { cursor: view.cursor } : {})}
      />
      {view.evidenceLine ? <p className="run-panel-evidence">{view.evidenceLine}</p> : null}
      {view.errorLine ? (
        <p role="alert" className="run-panel-error">
          {view.errorLine}
        </p>
      ) : null}
    </div>
  );
  return view.state === 'running' ? <InstrumentSheet>{body}</InstrumentSheet> : <section className="run-canvas">{body}</section>;
}
