// The macro sheet of one dossier; its form arrives with the dossier views.
import { SheetDialog } from '../../ui/SheetDialog';

export interface MacroSheetProps {
  open: boolean;
  onClose: () => void;
  subject: string;
}

export function MacroSheet({ open, onClose, subject }: MacroSheetProps) {
  return (
    <SheetDialog open={open} onClose={onClose} title={`Macro sheet — ${subject}`}>
      <p className="panel-subtitle">Supply repo rate, G-sec yield, USD/INR and the rest.</p>
      <div className="sheet-actions">
        <button type="button" className="btn btn-default" onClick={onClose}>
          Close
        </button>
      </div>
    </SheetDialog>
  );
}
