// The export of one dossier; its form arrives with the dossier views.
import { SheetDialog } from '../../ui/SheetDialog';

export interface ExportSheetProps {
  open: boolean;
  onClose: () => void;
  subject: string;
}

export function ExportSheet({ open, onClose, subject }: ExportSheetProps) {
  return (
    <SheetDialog open={open} onClose={onClose} title={`Export ${subject}`}>
      <p className="panel-subtitle">Build the dossier PDF from stored findings.</p>
      <div className="sheet-actions">
        <button type="button" className="btn btn-default" onClick={onClose}>
          Close
        </button>
      </div>
    </SheetDialog>
  );
}
