// The position calculators; their forms arrive with the sizing views.
import { SheetDialog } from '../../ui/SheetDialog';

export interface PositionCalculatorsSheetProps {
  open: boolean;
  onClose: () => void;
}

export function PositionCalculatorsSheet({ open, onClose }: PositionCalculatorsSheetProps) {
  return (
    <SheetDialog open={open} onClose={onClose} title="Position calculators">
      <p className="panel-subtitle">Operator-driven position calculators — arithmetic, not advice.</p>
      <div className="sheet-actions">
        <button type="button" className="btn btn-default" onClick={onClose}>
          Close
        </button>
      </div>
    </SheetDialog>
  );
}
