// Small pieces the connection cards and sheets share.
import type { ReactNode } from 'react';
import { Button } from '../../ui/Button';
import { Spinner } from '../../ui/Spinner';

/** A title and detail with one button: the sheets' action rows. */
export function ActionLine({ title, detail, action, disabled, danger = false, onRun }: { title: string; detail: string; action: string; disabled: boolean; danger?: boolean; onRun: () => void }) {
  return (
    <div className="settings-line" role="group" aria-label={title}>
      <div className="settings-line-text">
        <span className="settings-line-title">{title}</span>
        <span className="settings-line-detail">{detail}</span>
      </div>
      <Button size="small" variant={danger ? 'danger' : 'default'} disabled={disabled} onClick={onRun}>
        {action}
      </Button>
    </div>
  );
}

/** A checkbox whose label is given as written (several begin with a space). */
export function CheckLine({ label, checked, disabled = false, onChange }: { label: string; checked: boolean; disabled?: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label className="check-line">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(event) => onChange(event.target.checked)} />
      {label}
    </label>
  );
}

/** A labelled text field. */
export function TextLine({ label, value, onChange, placeholder, maxLength, mono = false, secret = false, ariaLabel, hint }: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  maxLength?: number;
  mono?: boolean;
  secret?: boolean;
  ariaLabel?: string;
  hint?: ReactNode;
}) {
  return (
    <label className="field-line">
      <span className="field-label">{label}</span>
      <input
        className={mono ? 'text-input mono' : 'text-input'}
        type={secret ? 'password' : 'text'}
        value={value}
        placeholder={placeholder}
        maxLength={maxLength}
        aria-label={ariaLabel ?? label}
        autoComplete="off"
        spellCheck={false}
        onChange={(event) => onChange(event.target.value)}
      />
      {hint !== undefined ? <span className="field-hint">{hint}</span> : null}
    </label>
  );
}

/** "Working…" while busy, then the error as an alert and the receipt as a status. */
export function ReceiptArea({ busy, error, receipt }: { busy: boolean; error: string | null; receipt: string | null }) {
  if (!busy && error === null && receipt === null) return null;
  return (
    <div className="receipt-area">
      {busy ? (
        <p className="settings-line">
          <Spinner size="mini" />
          <span>Working…</span>
        </p>
      ) : null}
      {error !== null ? (
        <p className="pane-note pane-note-bad" role="alert">
          {error}
        </p>
      ) : null}
      {receipt !== null ? (
        <p className="pane-note" role="status">
          {receipt}
        </p>
      ) : null}
    </div>
  );
}
