// One row of a settings list: status dot, title with badge, detail, busy
// spinner, an optional switch and the action menu.
import { useState, type ReactNode } from 'react';
import { commands } from '../../bridge/commands';
import { Spinner } from '../../ui/Spinner';
import { ActionMenu, type MenuEntry } from '../../ui/ActionMenu';
import { DangerConfirm } from './DangerConfirm';
import { Switch } from '../../ui/Switch';

export interface RowAction {
  title: string;
  disabled?: boolean;
  help?: string;
  run: () => void;
}

export interface DangerAction {
  /** The menu entry and the confirm button; "Remove" when not given. */
  title?: string;
  /** The confirmation's text; "This cannot be undone." when not given. */
  note?: string;
  run: () => void;
}

export interface LineRowProps {
  title: string;
  badge?: ReactNode;
  detail?: ReactNode;
  on: boolean;
  attention?: boolean;
  busy?: boolean;
  disabled?: boolean;
  selected?: boolean;
  /** Shown when given; the label defaults to the title and " on", the state to the row's. */
  toggle?: { label?: string; on?: boolean; onChange: (on: boolean) => void };
  setup?: { title?: string; run: () => void };
  /** Offered as "Get a key ↗" when it is an https address. */
  keyUrl?: string;
  /** Where a refused key page is reported; ignored when not given. */
  onLinkError?: (failure: unknown) => void;
  extras?: readonly RowAction[];
  danger?: DangerAction;
  children?: ReactNode;
}

export function LineRow(props: LineRowProps) {
  const { title, badge, detail, on, attention = false, busy = false, disabled = false, selected = false } = props;
  const [confirming, setConfirming] = useState(false);
  const entries: MenuEntry[] = [];
  if (props.setup) entries.push({ title: props.setup.title ?? 'Set up…', onSelect: props.setup.run });
  const keyUrl = props.keyUrl;
  if (keyUrl && keyUrl.startsWith('https://')) {
    entries.push({
      title: 'Get a key ↗',
      onSelect: () => {
        commands.openExternal(keyUrl).catch((failure: unknown) => props.onLinkError?.(failure));
      },
    });
  }
  for (const extra of props.extras ?? []) {
    entries.push({ title: extra.title, onSelect: extra.run, ...(extra.disabled !== undefined ? { disabled: extra.disabled } : {}), ...(extra.help !== undefined ? { help: extra.help } : {}) });
  }
  const danger = props.danger;
  const dangerTitle = danger?.title ?? 'Remove';
  if (danger) entries.push({ title: dangerTitle, danger: true, onSelect: () => setConfirming(true) });
  const dot = attention ? 'bad' : on ? 'ok' : 'neutral';
  return (
    <div className={selected ? 'line-row line-row-selected' : 'line-row'} role="group" aria-label={`${title}, ${on ? 'on' : 'off'}`}>
      <div className="line-row-main">
        <span className={`status-dot status-dot-${dot}`} aria-hidden="true" />
        <div className="line-row-text">
          <div className="line-row-title">
            <span>{title}</span>
            {badge}
          </div>
          {detail !== undefined ? <div className={attention ? 'line-row-detail tone-warn' : 'line-row-detail'}>{detail}</div> : null}
        </div>
        {busy ? <Spinner size="mini" /> : null}
        {props.toggle ? (
          <Switch on={props.toggle.on ?? on} label={props.toggle.label ?? `${title} on`} disabled={busy || disabled} onChange={props.toggle.onChange} />
        ) : null}
        {entries.length > 0 ? <ActionMenu subject={title} entries={entries} disabled={busy} /> : null}
      </div>
      {props.children}
      {danger ? (
        <DangerConfirm
          open={confirming}
          dangerTitle={dangerTitle}
          subject={title}
          {...(danger.note !== undefined ? { note: danger.note } : {})}
          onCancel={() => setConfirming(false)}
          onConfirm={() => {
            setConfirming(false);
            danger.run();
          }}
        />
      ) : null}
    </div>
  );
}

/** The rows of a list, or a muted line when there are none. */
export function RowList({ children, empty = 'Nothing here yet.' }: { children: readonly ReactNode[]; empty?: string }) {
  if (children.length === 0) return <p className="muted row-list-empty">{empty}</p>;
  return <div className="row-list">{children}</div>;
}
