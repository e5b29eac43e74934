// The three confirmation sheets of the chat screen.
import { useEffect, useRef, useState } from 'react';
import { Button } from '../ui/Button';
import { SheetDialog } from '../ui/SheetDialog';

export function RenameSheet({ initial, open, onClose, onRename }: { initial: string; open: boolean; onClose: () => void; onRename: (title: string) => void }) {
  const [title, setTitle] = useState(initial);
  const [shownFor, setShownFor] = useState<string | null>(null);
  if (open && shownFor !== initial) {
    setShownFor(initial);
    setTitle(initial);
  }
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (open) field.current?.focus();
  }, [open]);
  const trimmed = title.trim();
  const submit = () => {
    if (trimmed === '') return;
    onClose();
    onRename(trimmed);
  };
  return (
    <SheetDialog open={open} onClose={onClose} title="Rename chat" width={420}>
      <form
        className="sheet-form"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <label className="field">
          <span className="field-label">Title</span>
          <input ref={field} className="text-input" value={title} onChange={(event) => setTitle(event.target.value)} />
        </label>
        <div className="sheet-actions">
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" type="submit" disabled={trimmed === ''}>
            Rename
          </Button>
        </div>
      </form>
    </SheetDialog>
  );
}

export function ConfirmSheet({
  open,
  title,
  text,
  action,
  onClose,
  onConfirm,
}: {
  open: boolean;
  title: string;
  text: string;
  action: string;
  onClose: () => void;
  onConfirm: () => void;
}) {
  return (
    <SheetDialog open={open} onClose={onClose} title={title} width={420}>
      <p className="sheet-text">{text}</p>
      <div className="sheet-actions">
        <Button onClick={onClose}>Cancel</Button>
        <Button
          variant="primary"
          onClick={() => {
            onClose();
            onConfirm();
          }}
        >
          {action}
        </Button>
      </div>
    </SheetDialog>
  );
}

export const DELETE_SHEET = {
  title: 'Delete this chat?',
  text: 'This session is removed from your chats. Facts, flags and dossiers are untouched.',
  action: 'Delete chat',
} as const;

export const CLEAR_SHEET = {
  title: 'Clear this chat?',
  text: "This session's messages are deleted. Facts, flags and dossiers are untouched.",
  action: 'Clear chat',
} as const;
