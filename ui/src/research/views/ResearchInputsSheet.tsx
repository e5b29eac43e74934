// The evidence requests sheet: every subject's from the list, one subject's
// from its workspace (with the field asked for). Its forms arrive with the
// research-inputs views.
import { SheetDialog } from '../../ui/SheetDialog';

export interface ResearchInputsSheetProps {
  open: boolean;
  onClose: () => void;
  /** One subject's requests; every subject's when absent. */
  subject?: string | undefined;
  /** The evidence field asked for, when one was. */
  field?: string | undefined;
}

export function ResearchInputsSheet({ open, onClose, subject }: ResearchInputsSheetProps) {
  return (
    <SheetDialog open={open} onClose={onClose} title={subject ? `Research inputs — ${subject}` : 'Research inputs'}>
      <p className="panel-subtitle">Data the providers cannot fetch — answer what you can.</p>
      <div className="sheet-actions">
        <button type="button" className="btn btn-default" onClick={onClose}>
          Close
        </button>
      </div>
    </SheetDialog>
  );
}
