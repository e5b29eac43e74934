// "Delete account": the e-mail typed again confirms; a failure keeps the user
// signed in, except when the server record is already gone.
import { useQueryClient } from '@tanstack/react-query';
import { useState, type FormEvent } from 'react';
import { commands } from '../../bridge/commands';
import { errorText } from '../../bridge/error-text';
import { cancelAll } from '../../core/client';
import { appStore } from '../../store/app-store';
import { Button } from '../../ui/Button';
import { SheetDialog } from '../../ui/SheetDialog';
import { deletionConfirmed, SERVER_DELETED_PREFIX } from './privacy';

function DeleteForm({ email, onClose }: { email: string; onClose: () => void }) {
  const queryClient = useQueryClient();
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const ready = !busy && deletionConfirmed(typed, email);

  const signOutLocally = () => {
    cancelAll();
    queryClient.clear();
    appStore.getState().signOut();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    setBusy(true);
    setFailure(null);
    try {
      await commands.accountDelete();
      signOutLocally();
    } catch (error) {
      const text = errorText(error);
      if (text.startsWith(SERVER_DELETED_PREFIX)) {
        signOutLocally();
        appStore.getState().setError(text);
        return;
      }
      setFailure(text);
      setBusy(false);
    }
  };

  return (
    <form onSubmit={(event) => void submit(event)}>
      <p className="sheet-text">
        This removes the server record and revokes Sign in with Apple when Apple was the provider. Research, holdings, and keys stay on this computer. If deletion fails, you stay signed in.
      </p>
      <div className="field">
        <label className="field-label" htmlFor="delete-account-email">
          Type your email to confirm
        </label>
        <input
          id="delete-account-email"
          className="text-input mono"
          placeholder={email}
          autoComplete="off"
          spellCheck={false}
          value={typed}
          onChange={(event) => setTyped(event.target.value)}
        />
      </div>
      {failure ? (
        <p className="pane-note pane-note-bad" role="alert">
          {failure}
        </p>
      ) : null}
      <div className="sheet-actions">
        <Button onClick={onClose}>Cancel</Button>
        <Button type="submit" variant="danger" disabled={!ready}>
          {busy ? 'Deleting…' : 'Delete account'}
        </Button>
      </div>
    </form>
  );
}

export function DeleteAccountDialog({ open, email, onClose }: { open: boolean; email: string; onClose: () => void }) {
  // The form is rebuilt on every opening, so its field starts empty.
  const [opening, setOpening] = useState(0);
  const [wasOpen, setWasOpen] = useState(open);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) setOpening(opening + 1);
  }
  return (
    <SheetDialog open={open} onClose={onClose} title="Delete account" width={420} focusFirst>
      <DeleteForm key={opening} email={email} onClose={onClose} />
    </SheetDialog>
  );
}
