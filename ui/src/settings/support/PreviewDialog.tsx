// "This is exactly what will be sent": the whole diagnostic text, read before
// anything is saved or attached. The text is the host's and is shown as text.
import { Button } from '../../ui/Button';
import { SheetDialog } from '../../ui/SheetDialog';
import { CopyButton } from '../blocks/CopyButton';
import type { DiagnosticPreview } from './diagnostics';

// Made on first use: a number format loads locale data the window need not hold
// until a preview is shown.
let thousands: Intl.NumberFormat | null = null;

export interface PreviewDialogProps {
  preview: DiagnosticPreview | null;
  saving: boolean;
  mailLabel: string;
  onClose: () => void;
  onSave: (withMail: boolean) => void;
  onError: (failure: unknown) => void;
}

export function PreviewDialog({ preview, saving, mailLabel, onClose, onSave, onError }: PreviewDialogProps) {
  return (
    <SheetDialog open={preview !== null} onClose={onClose} title="This is exactly what will be sent" width={720}>
      {preview ? (
        <div className="preview">
          <p className="sheet-text">Read it. Nothing is sent, saved or attached until you press a button below.</p>
          <div className="preview-strip">
            <span className="settings-fact-key">REF</span>
            <span className="mono selectable">{preview.ref}</span>
            <span className="settings-fact-key">SIZE</span>
            <span className="mono">{`${(thousands ??= new Intl.NumberFormat('en-US')).format(preview.bytes)} bytes`}</span>
            <span className="muted">{`${preview.appEvents} app events · ${preview.coreLines} core lines`}</span>
          </div>
          <pre className="preview-text mono selectable" tabIndex={0} aria-label="Diagnostic text">
            {preview.text}
          </pre>
          <div className="sheet-actions">
            <Button onClick={onClose}>Close</Button>
            <CopyButton text={preview.text} onError={onError} />
            <Button disabled={saving} onClick={() => onSave(false)}>
              Save file…
            </Button>
            <Button variant="primary" disabled={saving} onClick={() => onSave(true)}>
              {mailLabel}
            </Button>
          </div>
        </div>
      ) : null}
    </SheetDialog>
  );
}
