// "System audit": calibration of the stored scores against later outcomes,
// and the checklist of one subject's dossier.
import { useMutation } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { operations } from '../../ops/operations';
import type { CalibrationAnswer, ChecklistAnswer } from '../../ops/schemas/research';
import { useAppStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { isComposing } from '../../ui/composition';
import { EmptySurface, LoadingRows } from '../../ui/placeholders';
import { MetricRow, Panel } from '../../ui/surfaces';
import { insufficientText, killRate, marginFigure, pct, sortedBands } from './calibration';

const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));

function CalibrationResult({ answer }: { answer: CalibrationAnswer }) {
  if (answer.status === 'insufficient_sample') {
    return (
      <div className="calibration-insufficient">
        <p>{insufficientText(answer)}</p>
        {answer.detail ? <p className="panel-subtitle">{answer.detail}</p> : null}
      </div>
    );
  }
  const separation = answer.top_band_separation_pct ?? 0;
  const health = answer.screen_health;
  return (
    <div className="calibration-result">
      <table className="calibration-table" aria-label="Calibration by conviction band">
        <thead>
          <tr>
            <th scope="col">Conviction band</th>
            <th scope="col">n</th>
            <th scope="col">Mean</th>
            <th scope="col">Median</th>
            <th scope="col">Worst</th>
            <th scope="col">Best</th>
          </tr>
        </thead>
        <tbody>
          {sortedBands(answer.by_band ?? {}).map(([band, bucket]) => (
            <tr key={band}>
              <th scope="row">{band}</th>
              <td className="figure">{bucket.n ?? 0}</td>
              <td className={`figure ${(bucket.mean_return_pct ?? 0) >= 0 ? 'tone-ok' : 'tone-bad'}`}>{pct(bucket.mean_return_pct)}</td>
              <td className={`figure ${(bucket.median_return_pct ?? 0) >= 0 ? 'tone-ok' : 'tone-bad'}`}>{pct(bucket.median_return_pct)}</td>
              <td className="figure tone-faint">{pct(bucket.worst_pct)}</td>
              <td className="figure tone-faint">{pct(bucket.best_pct)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <MetricRow label="Margin of safety MET" value={marginFigure(answer.by_margin_of_safety?.met)} />
      <MetricRow label="NOT met" value={marginFigure(answer.by_margin_of_safety?.not_met)} />
      {answer.separation_note ? (
        <p className={separation >= 0 ? 'tone-ok' : 'tone-bad'}>
          <span aria-hidden="true">{separation >= 0 ? '↑ ' : '↓ '}</span>
          {answer.separation_note}
        </p>
      ) : null}
      {health ? (
        <div className="screen-health">
          <MetricRow label="Screens" value={health.n ?? 0} />
          <MetricRow label="Kills" value={health.kills ?? 0} />
          <MetricRow label="Kill rate" value={killRate(health.kill_rate_pct)} />
          {health.finding ? <p>{health.finding}</p> : null}
        </div>
      ) : null}
      {answer.benchmark_note ? <p className="panel-subtitle">{answer.benchmark_note}</p> : null}
    </div>
  );
}

function ChecklistResult({ answer }: { answer: ChecklistAnswer }) {
  return (
    <div className="checklist-result">
      <MetricRow label="Answered" value={`${answer.answered ?? 0}/${answer.applicable_total ?? 0}`} />
      <MetricRow label="Total questions" value={answer.total ?? answer.items.length} />
      <ol className="checklist-items" aria-label="Appendix B checklist">
        {answer.items.map((item, index) => {
          const glyph = item.not_applicable ? '–' : item.answered ? '✓' : '○';
          return (
            <li key={index} className="checklist-item">
              <span aria-hidden="true">{glyph}</span>
              <span className="figure">{`#${item.n ?? index + 1}`}</span>
              <span>{item.question ?? ''}</span>
              {!item.not_applicable && !item.answered && item.unanswered_phase ? <span className="panel-subtitle">{item.unanswered_phase}</span> : null}
              {item.not_applicable ? <span className="panel-subtitle">N/A</span> : null}
            </li>
          );
        })}
      </ol>
      {answer.note ? <p className="panel-subtitle">{answer.note}</p> : null}
    </div>
  );
}

export function SystemAuditView({ active }: { active: boolean }) {
  const connected = useAppStore((state) => state.conn === 'connected');
  const calibration = useMutation({ mutationFn: () => operations.researchCalibration(3) });
  const checklist = useMutation({ mutationFn: (subject: string) => operations.researchChecklist(subject) });
  const [subject, setSubject] = useState('');
  const ranFor = useRef(false);

  // Once on mount with a connected core, and again when the connection returns.
  useEffect(() => {
    if (!connected) {
      ranFor.current = false;
      return;
    }
    if (!active || ranFor.current) return;
    ranFor.current = true;
    calibration.mutate();
  }, [active, connected, calibration]);

  const ask = () => {
    const trimmed = subject.trim();
    if (trimmed === '' || checklist.isPending) return;
    checklist.mutate(trimmed);
  };

  return (
    <div className="system-audit">
      {/* The panels' headings sit under this one, not straight under the hub's. */}
      <h2 className="visually-hidden">System audit</h2>
      <Panel
        title="Calibration"
        subtitle="How stored scores compare with later outcomes. Read-only analysis."
        accessory={
          <Button size="small" disabled={calibration.isPending || !connected} onClick={() => calibration.mutate()}>
            Run audit
          </Button>
        }
      >
        {calibration.isPending ? (
          <LoadingRows rows={3} />
        ) : calibration.isError ? (
          <p role="alert">{message(calibration.error)}</p>
        ) : calibration.data ? (
          <CalibrationResult answer={calibration.data} />
        ) : (
          <EmptySurface title="No audit yet" detail="Press Run audit to score the stored verdicts against what happened next." />
        )}
      </Panel>
      <Panel title="Appendix B checklist" subtitle="Check the doctrine for one subject.">
        <div className="checklist-form">
          <label className="field">
            <span>Checklist subject</span>
            <input
              value={subject}
              placeholder="Subject (e.g. TCS)"
              onChange={(event) => setSubject(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter' && !isComposing(event.nativeEvent)) ask();
              }}
            />
          </label>
          <Button disabled={subject.trim() === '' || checklist.isPending} onClick={ask}>
            Answer
          </Button>
        </div>
        {checklist.isPending ? (
          <LoadingRows rows={4} />
        ) : checklist.isError ? (
          <p role="alert">{message(checklist.error)}</p>
        ) : checklist.data ? (
          <ChecklistResult answer={checklist.data} />
        ) : (
          <EmptySurface title="Choose a subject" detail="Enter a ticker above to inspect which research questions its stored dossier answers." />
        )}
      </Panel>
    </div>
  );
}
