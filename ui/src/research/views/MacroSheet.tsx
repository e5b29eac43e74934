// "Macro sheet — <subject>": macro drivers typed from a source the user read,
// sent with that source's host, label, date and pasted text, which the core
// checks every number against.
import { useId, useState } from 'react';
import { operations } from '../../ops/operations';
import type { MacroSheetAnswer } from '../../ops/schemas/research';
import { Button } from '../../ui/Button';
import { SheetDialog } from '../../ui/SheetDialog';
import { CENTRAL_BANK_EXAMPLE_HOST, isRefused, requestRefusalText } from '../inputs/core-refusals';
import { FIRST_DRIVER, localDay, MACRO_DRIVERS, macroDrivers, SOURCE_TEXT_REQUIRED, type DriverRow } from './macro-sheet';
import { formatAnswerValue } from './position-calculators';
import './operator-sheets.css';

export interface MacroSheetProps {
  open: boolean;
  onClose: () => void;
  subject: string;
}

const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));
const driverOrder = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

function MacroAnswer({ answer }: { answer: MacroSheetAnswer }) {
  const set = Object.keys(answer.set ?? {}).sort(driverOrder);
  const failed = Object.entries(answer.failed ?? {});
  const unset = Object.entries(answer.still_unset ?? {});
  const satisfies = answer.satisfies_required_source_for ?? [];
  return (
    <section className="operator-answer card" aria-label="Macro sheet answer">
      {set.length > 0 ? <p>{`Set: ${set.map((key) => `${key} = ${formatAnswerValue(answer.set?.[key])}`).join(' · ')}`}</p> : null}
      {failed.length > 0 ? (
        <div>
          <p className="operator-answer-head">Refused — these numbers were not found in the text you pasted</p>
          <ul className="operator-lines">
            {failed.map(([key, reason]) => (
              <li key={key}>{`${key}: ${reason}`}</li>
            ))}
          </ul>
        </div>
      ) : null}
      {satisfies.length > 0 ? <p>{`Satisfies the required-source gate for: ${satisfies.join(', ')}`}</p> : null}
      {unset.length > 0 ? (
        <div>
          <p className="operator-answer-head">Still unset, by sector</p>
          <ul className="operator-lines">
            {unset.map(([sector, drivers]) => (
              <li key={sector}>{`${sector}: ${drivers.join(', ')}`}</li>
            ))}
          </ul>
        </div>
      ) : null}
      {answer.note ? <p className="muted">{answer.note}</p> : null}
    </section>
  );
}

function MacroForm({ subject, onClose }: { subject: string; onClose: () => void }) {
  const ids = useId();
  const [rows, setRows] = useState<DriverRow[]>([{ key: FIRST_DRIVER, value: '' }]);
  const [host, setHost] = useState('');
  const [asOf, setAsOf] = useState(() => localDay());
  const [label, setLabel] = useState('');
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const [answer, setAnswer] = useState<MacroSheetAnswer | null>(null);

  const change = (index: number, row: Partial<DriverRow>) => setRows(rows.map((current, at) => (at === index ? { ...current, ...row } : current)));

  const save = async () => {
    if (saving) return;
    const drivers = macroDrivers(rows);
    if (!drivers.ok) {
      setProblem(drivers.message);
      return;
    }
    if (text.trim() === '') {
      setProblem(SOURCE_TEXT_REQUIRED);
      return;
    }
    setSaving(true);
    setProblem(null);
    try {
      const { status, data } = await operations.recordMacroSheet({
        subject,
        source_host: host.trim(),
        source_label: label.trim(),
        as_of: asOf,
        drivers: drivers.drivers,
        text,
      });
      setAnswer(data);
      if (isRefused(status, data)) setProblem(requestRefusalText(data));
    } catch (error) {
      setAnswer(null);
      setProblem(message(error));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="operator-form">
      <p className="operator-lede">
        Values are shared by every dossier, weighted as operator-supplied (0.7) and never as a filing. The host you declare is what lets a sector pack&apos;s
        required-source gate match.
      </p>
      <fieldset className="operator-group">
        <legend className="section-title">Drivers</legend>
        <ul className="macro-rows">
          {rows.map((row, index) => (
            <li key={index} className="macro-row">
              <select aria-label="Macro driver" value={row.key} onChange={(event) => change(index, { key: event.target.value })}>
                {MACRO_DRIVERS.map((driver) => (
                  <option key={driver.key} value={driver.key}>
                    {driver.label}
                  </option>
                ))}
              </select>
              <input
                className="text-input mono"
                aria-label={`Value for ${row.key}`}
                placeholder="value"
                inputMode="decimal"
                value={row.value}
                onChange={(event) => change(index, { value: event.target.value })}
              />
              <code className="macro-key">{row.key}</code>
              {rows.length > 1 ? (
                <Button size="small" variant="quiet" aria-label={`Remove ${row.key} row`} onClick={() => setRows(rows.filter((_, at) => at !== index))}>
                  Remove
                </Button>
              ) : null}
            </li>
          ))}
        </ul>
        <Button size="small" icon="plus" onClick={() => setRows([...rows, { key: FIRST_DRIVER, value: '' }])}>
          Add driver
        </Button>
        <p className="caption">Type each number exactly as it appears in your source — 6.5 and 6.50 are different strings, and the check is textual.</p>
      </fieldset>
      <div className="field">
        <label className="field-label" htmlFor={`${ids}-host`}>
          Source host (required)
        </label>
        <input
          id={`${ids}-host`}
          className="mono"
          placeholder={CENTRAL_BANK_EXAMPLE_HOST}
          autoComplete="off"
          spellCheck={false}
          aria-describedby={`${ids}-host-hint`}
          value={host}
          onChange={(event) => setHost(event.target.value)}
        />
        <span id={`${ids}-host-hint`} className="caption">
          A bare hostname — where you read it. No https://, no path.
        </span>
      </div>
      <label className="field">
        <span className="field-label">As of (required)</span>
        <input type="date" value={asOf} onChange={(event) => setAsOf(event.target.value)} />
      </label>
      <label className="field">
        <span className="field-label">Source label (required)</span>
        <input placeholder="e.g. RBI Monetary Policy Statement, 2026-08-06" value={label} onChange={(event) => setLabel(event.target.value)} />
      </label>
      <div className="field">
        <label className="field-label" htmlFor={`${ids}-text`}>
          Paste the source text (required)
        </label>
        <textarea
          id={`${ids}-text`}
          className="operator-text"
          rows={5}
          aria-describedby={`${ids}-text-hint`}
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
        <span id={`${ids}-text-hint`} className="caption">
          Not optional and not a note. Every value above is checked against this text, and a number that does not appear in it is refused — so paste the
          paragraph or table you actually read the figures in.
        </span>
      </div>
      {problem ? (
        <p role="alert" className="operator-problem">
          {problem}
        </p>
      ) : null}
      {answer ? <MacroAnswer answer={answer} /> : null}
      <div className="sheet-actions">
        <Button onClick={onClose}>Done</Button>
        <Button variant="primary" busy={saving} busyLabel="Saving" onClick={() => void save()}>
          Save sheet
        </Button>
      </div>
    </div>
  );
}

export function MacroSheet({ open, onClose, subject }: MacroSheetProps) {
  return (
    <SheetDialog open={open} onClose={onClose} title={`Macro sheet — ${subject}`} width={640}>
      {open ? <MacroForm subject={subject} onClose={onClose} /> : null}
    </SheetDialog>
  );
}
