// The statements upload of one dossier; its form arrives with the dossier views.
import { SheetDialog } from '../../ui/SheetDialog';

export interface StatementsSheetProps {
  open: boolean;
  onClose: () => void;
  subject: string;
}

export function StatementsSheet({ open, onClose, subject }: StatementsSheetProps) {
  return (
    <SheetDialog open={open} onClose={onClose} title={`Supply statements — ${subject}`}>
      <p className="panel-subtitle">Type figures from a filing into the table the forensic screens read from.</p>
      <div className="sheet-actions">
        <button type="button" className="btn btn-default" onClick={onClose}>
          Close
        </button>
      </div>
    </SheetDialog>
  );
}
