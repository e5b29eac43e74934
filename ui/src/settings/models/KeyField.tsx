// A masked key field with "Save". The typed key lives only in this field's
// state and is cleared as it is handed over.
import { useState, type FormEvent, type ReactNode } from 'react';
import { Button } from '../../ui/Button';
import { busyField } from '../../ui/busyField';

export interface KeyFieldProps {
  label: string;
  placeholder: string;
  busy: boolean;
  onSubmit: (key: string) => void;
  /** Buttons between the field and "Save". */
  extra?: (fill: (text: string) => void) => ReactNode;
  /** Called with the trimmed text when it is empty; the field then submits nothing. */
  onEmpty?: () => void;
}

export function KeyField({ label, placeholder, busy, onSubmit, extra, onEmpty }: KeyFieldProps) {
  const [text, setText] = useState('');
  const trimmed = text.trim();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (trimmed === '') {
      onEmpty?.();
      return;
    }
    setText('');
    onSubmit(trimmed);
  };
  return (
    <form className="key-field" onSubmit={submit}>
      <input
        className="text-input mono"
        type="password"
        aria-label={label}
        placeholder={placeholder}
        autoComplete="off"
        spellCheck={false}
        {...busyField(busy)}
        value={text}
        onChange={(event) => setText(event.target.value)}
      />
      {extra?.(setText)}
      <Button type="submit" variant="primary" size="small" disabled={busy || trimmed === ''}>
        Save
      </Button>
    </form>
  );
}
