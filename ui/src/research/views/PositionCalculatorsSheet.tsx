// "Position calculators": the user's numbers in, the core's arithmetic out.
// Nothing computed here reaches a dossier or a broker.
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { operations } from '../../ops/operations';
import { useAppStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { SheetDialog } from '../../ui/SheetDialog';
import {
  calculatorResult,
  catalogView,
  computeBody,
  DEFAULT_OP,
  FIELDS,
  fieldsOf,
  isSizing,
  litePathLabel,
  startingValues,
  type CalculatorResult,
  type FieldKey,
  type LitePath,
} from './position-calculators';
import './operator-sheets.css';

export const PLANNING_CATALOG_KEY = ['planning', 'catalog'] as const;
export const CATALOG_FRESH_MS = 600_000;

export interface PositionCalculatorsSheetProps {
  open: boolean;
  onClose: () => void;
}

const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));

function ResultBlock({ result }: { result: CalculatorResult }) {
  return (
    <section className={result.title === 'Refused' ? 'operator-answer card calculator-refused' : 'operator-answer card'} aria-label="Calculator result">
      <h3 className="section-title">{result.title}</h3>
      {result.detail !== null ? <p>{result.detail}</p> : null}
      {result.rows.length > 0 ? (
        <dl className="calculator-rows">
          {result.rows.map((row) => (
            <div key={row.label} className="calculator-row">
              <dt>{row.label}</dt>
              <dd className="mono">{row.value}</dd>
            </div>
          ))}
        </dl>
      ) : null}
      {result.note !== null ? <p className="muted">{result.note}</p> : null}
    </section>
  );
}

function Calculators({ onClose }: { onClose: () => void }) {
  const connected = useAppStore((state) => state.conn === 'connected');
  const catalog = useQuery({
    queryKey: PLANNING_CATALOG_KEY,
    queryFn: () => operations.planningCatalog(),
    enabled: connected,
    staleTime: CATALOG_FRESH_MS,
    retry: false,
  });
  const view = catalogView(catalog.data?.ops);
  const [chosen, setChosen] = useState(DEFAULT_OP);
  const op = view.offered.some((calculator) => calculator.op === chosen) ? chosen : (view.offered[0]?.op ?? '');
  const [values, setValues] = useState(startingValues);
  const [lite, setLite] = useState<LitePath>({ on: false, averagingDown: false, existingPositionPct: '' });
  const [computing, setComputing] = useState(false);
  const [result, setResult] = useState<CalculatorResult | null>(null);
  const [problem, setProblem] = useState<string | null>(null);

  const compute = async () => {
    if (computing || op === '') return;
    setComputing(true);
    setProblem(null);
    try {
      const body = computeBody(op, values, lite);
      const { status, data } = await operations.planningCompute(op, body);
      setResult(calculatorResult(status, data));
    } catch (error) {
      setResult(null);
      setProblem(message(error));
    } finally {
      setComputing(false);
    }
  };

  const field = (key: FieldKey) => (
    <label key={key} className="field">
      <span className="field-label">{FIELDS[key].label}</span>
      <input
        className="mono"
        inputMode="decimal"
        value={values[key]}
        onChange={(event) => setValues({ ...values, [key]: event.target.value })}
      />
    </label>
  );

  return (
    <div className="operator-form">
      <p className="operator-lede">
        You supply the numbers. The core returns arithmetic — not a recommendation, and not an order. A share count computed here never reaches a dossier.
      </p>
      <label className="field">
        <span className="field-label">Calculator</span>
        <select value={op} onChange={(event) => setChosen(event.target.value)}>
          {view.offered.map((calculator) => (
            <option key={calculator.op} value={calculator.op}>
              {calculator.label}
            </option>
          ))}
        </select>
      </label>
      {view.readOnly.length > 0 ? (
        <div className="calculator-roster">
          <p className="eyebrow">ALSO ON THE CORE — READ-ONLY HERE</p>
          <p className="caption">{view.readOnly.join(' · ')}</p>
        </div>
      ) : null}
      {catalog.data?.note ? <p className="muted">{catalog.data.note}</p> : null}
      <div className="calculator-fields">{fieldsOf(op).map(field)}</div>
      {isSizing(op) ? (
        <div className="calculator-lite">
          <label className="check-line">
            <input type="checkbox" checked={lite.on} onChange={(event) => setLite({ ...lite, on: event.target.checked })} />
            <span>{litePathLabel(catalog.data?.lite_position_cap_pct)}</span>
          </label>
          {lite.on ? (
            <>
              <label className="check-line">
                <input type="checkbox" checked={lite.averagingDown} onChange={(event) => setLite({ ...lite, averagingDown: event.target.checked })} />
                <span>Averaging down</span>
              </label>
              <label className="field">
                <span className="field-label">Existing position %</span>
                <input
                  className="mono"
                  inputMode="decimal"
                  value={lite.existingPositionPct}
                  onChange={(event) => setLite({ ...lite, existingPositionPct: event.target.value })}
                />
              </label>
            </>
          ) : null}
        </div>
      ) : null}
      {problem ? (
        <p role="alert" className="operator-problem">
          {problem}
        </p>
      ) : null}
      {result ? <ResultBlock result={result} /> : null}
      <div className="sheet-actions">
        <Button onClick={onClose}>Done</Button>
        <Button variant="primary" disabled={op === ''} busy={computing} busyLabel="Computing" onClick={() => void compute()}>
          Compute
        </Button>
      </div>
    </div>
  );
}

export function PositionCalculatorsSheet({ open, onClose }: PositionCalculatorsSheetProps) {
  return (
    <SheetDialog open={open} onClose={onClose} title="Position calculators" width={600}>
      {open ? <Calculators onClose={onClose} /> : null}
    </SheetDialog>
  );
}
