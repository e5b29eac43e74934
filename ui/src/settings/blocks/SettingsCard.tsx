// A titled section of a settings pane: title (shown in capitals), an optional
// explanation, an optional trailing control, a note, then the content.
import { useId, type ReactNode } from 'react';
import { InfoPopover } from './InfoPopover';

export interface SettingsCardProps {
  title: string;
  info?: ReactNode;
  /** The popover's subject; the title when not given. */
  infoSubject?: string;
  trailing?: ReactNode;
  note?: ReactNode;
  children?: ReactNode;
}

export function SettingsCard({ title, info, infoSubject, trailing, note, children }: SettingsCardProps) {
  const titleId = useId();
  return (
    <section className="settings-card" aria-labelledby={titleId}>
      <header className="settings-card-head">
        <h2 id={titleId} className="settings-card-title">
          {title}
        </h2>
        {info !== undefined ? <InfoPopover subject={infoSubject ?? title}>{info}</InfoPopover> : null}
        {trailing !== undefined ? <div className="settings-card-trailing">{trailing}</div> : null}
      </header>
      {note !== undefined ? <p className="settings-card-note">{note}</p> : null}
      {children}
    </section>
  );
}

/** A fact line: key (shown in capitals) and a selectable value. */
export function Fact({ label, value, mono = false, tone }: { label: string; value: string; mono?: boolean; tone?: 'ok' | 'warn' }) {
  return (
    <div className="settings-fact" role="group" aria-label={`${label}: ${value}`}>
      <span className="settings-fact-key">{label}</span>
      <span className={['settings-fact-value', 'selectable', mono ? 'mono' : '', tone ? `tone-${tone}` : ''].filter(Boolean).join(' ')}>{value}</span>
    </div>
  );
}

/** The pane's one note: replaced by every action, a status when ok, an alert when not. */
export interface Note {
  text: string;
  ok: boolean;
}

/** The pane's one note line: a status when it went well, an alert when not. */
export function PaneNote({ note }: { note: Note | null }) {
  if (!note) return null;
  return note.ok ? (
    <p className="pane-note pane-note-ok" role="status">
      {note.text}
    </p>
  ) : (
    <p className="pane-note pane-note-bad" role="alert">
      {note.text}
    </p>
  );
}
