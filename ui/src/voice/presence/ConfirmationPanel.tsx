import { useRef, type KeyboardEvent } from 'react';
import { Button } from '../../ui/Button';
import { useDialog } from '../../ui/useDialog';
import { confirmationArguments, confirmationDescription, confirmationTitle } from '../actions/confirmation';
import type { ClientActionCall } from '../actions/validate-action';

// The action awaiting the user's decision. It keeps the focus while shown:
// Enter confirms, Escape cancels.

export function ConfirmationPanel({
  call,
  applying,
  onConfirm,
  onCancel,
}: {
  call: ClientActionCall;
  applying: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useDialog(ref, true, onCancel, { focusFirst: true });
  const args = confirmationArguments(call);
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
    // A focused button answers Enter itself.
    if (event.target instanceof HTMLButtonElement) return;
    event.preventDefault();
    if (!applying) onConfirm();
  };
  return (
    <div ref={ref} className="voice-confirmation" role="dialog" aria-label="Action confirmation" aria-describedby="voice-confirmation-text" onKeyDown={onKeyDown}>
      <h3 className="voice-confirmation-title">{confirmationTitle(call)}</h3>
      <p id="voice-confirmation-text" className="voice-confirmation-text">
        {confirmationDescription(call)}
      </p>
      {args.length > 0 ? (
        <ul className="voice-confirmation-args" aria-label="Arguments">
          {args.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      ) : null}
      <div className="voice-confirmation-actions">
        <Button variant="primary" disabled={applying} onClick={onConfirm}>
          Confirm
        </Button>
        <Button onClick={onCancel}>Cancel</Button>
      </div>
    </div>
  );
}
