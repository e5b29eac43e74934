// The two document materials and their pieces. They load on demand, as their
// own chunk, with the screens that use them.
import './materials.css';
import type { ReactNode } from 'react';
import type { Outcome } from '../outcomes';

function CornerMarks() {
  return (
    <span className="corner-marks" aria-hidden="true">
      <span className="corner corner-tl" />
      <span className="corner corner-tr" />
      <span className="corner corner-bl" />
      <span className="corner corner-br" />
    </span>
  );
}

interface SheetProps {
  padding?: number;
  cornerMarks?: boolean;
  children: ReactNode;
}

export function PaperSheet({ padding = 24, cornerMarks = true, label, children }: SheetProps & { label?: string }) {
  return (
    <section className="material material-paper" aria-label={label} style={{ padding: `calc(${padding} * var(--px))` }}>
      {cornerMarks ? <CornerMarks /> : null}
      {children}
    </section>
  );
}

export function InstrumentSheet({ padding = 20, cornerMarks = true, children }: SheetProps) {
  return (
    <section className="material material-instrument" style={{ padding: `calc(${padding} * var(--px))` }}>
      {cornerMarks ? <CornerMarks /> : null}
      {children}
    </section>
  );
}

export function Receipt({ title, stamp, outcome = 'neutral', children }: { title: string; stamp?: ReactNode; outcome?: Outcome; children: ReactNode }) {
  return (
    <div className="receipt" data-outcome={outcome}>
      <div className="receipt-head">
        <span className="receipt-title">{title}</span>
        {stamp ? <span className="receipt-stamp">{stamp}</span> : null}
      </div>
      <Rule />
      {children}
    </div>
  );
}

export function Rule({ strong = false, dashed = false }: { strong?: boolean; dashed?: boolean }) {
  return <hr className={['rule', strong ? 'rule-strong' : '', dashed ? 'rule-dashed' : ''].filter(Boolean).join(' ')} />;
}

export function FieldLabel({ text, outcome = 'neutral' }: { text: string; outcome?: Outcome }) {
  return (
    <span className="field-label" data-outcome={outcome}>
      {text}
    </span>
  );
}

export function MonoValue({ text, outcome = 'neutral', size = 13 }: { text: string; outcome?: Outcome; size?: number }) {
  return (
    <span className="mono-value figure" data-outcome={outcome} style={{ fontSize: `calc(${size} * var(--px))` }}>
      {text}
    </span>
  );
}

export function LedgerRow({ label, value, note }: { label: string; value: ReactNode; note?: ReactNode }) {
  return (
    <div className="ledger-row">
      <span className="ledger-label">{label}</span>
      <span className="ledger-value figure">{value}</span>
      {note ? <span className="ledger-note">{note}</span> : null}
    </div>
  );
}

export function EvidenceTag({ label, value, outcome = 'neutral' }: { label: string; value: string; outcome?: Outcome }) {
  return (
    <span className="evidence-tag" role="group" data-outcome={outcome} aria-label={`${label} ${value}`}>
      <span className="evidence-label" aria-hidden="true">
        {label}
      </span>
      <span className="evidence-value" aria-hidden="true">
        {value}
      </span>
    </span>
  );
}

/** A 0..1 rule; with a `label` it is a meter that reads its percentage, else decoration beside a shown value. */
export function MeterRule({ fraction, outcome = 'neutral', label }: { fraction: number; outcome?: Outcome; label?: string }) {
  const clamped = Number.isFinite(fraction) ? Math.min(1, Math.max(0, fraction)) : 0;
  const meter = label
    ? { role: 'meter', 'aria-label': label, 'aria-valuemin': 0, 'aria-valuemax': 100, 'aria-valuenow': Math.round(clamped * 100) }
    : { 'aria-hidden': true as const };
  return (
    <span className="meter-rule" data-outcome={outcome} {...meter}>
      <span className="meter-fill" style={{ width: `${clamped * 100}%` }} />
    </span>
  );
}

export function DocumentWithRail({ document, rail, railWidth = 340, documentMinimum = 520 }: { document: ReactNode; rail: ReactNode; railWidth?: number; documentMinimum?: number }) {
  return (
    <div className="document-with-rail">
      <div className="document-main" style={{ minWidth: `min(calc(${documentMinimum} * var(--px)), 100%)` }}>
        {document}
      </div>
      <aside className="document-rail" style={{ width: `calc(${railWidth} * var(--px))` }}>
        {rail}
      </aside>
    </div>
  );
}
