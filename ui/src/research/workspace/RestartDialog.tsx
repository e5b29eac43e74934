// The confirmation before a dossier starts again from stage 1.
import { Button } from '../../ui/Button';
import { SheetDialog } from '../../ui/SheetDialog';

export function RestartDialog({ open, subject, busy, onCancel, onConfirm }: { open: boolean; subject: string; busy: boolean; onCancel: () => void; onConfirm: () => void }) {
  return (
    <SheetDialog open={open} onClose={onCancel} title={`Restart ${subject} from stage 1?`}>
      <p>
        Every filed stage, its evidence and the verdict are abandoned and the nine stages run again from the beginning. The old revision is kept and
        stays readable — nothing is deleted. A running turn stops first, and nothing starts again until you press Start.
      </p>
      <div className="sheet-actions">
        <Button onClick={onCancel}>Cancel</Button>
        <Button variant="danger" busy={busy} onClick={onConfirm}>
          Restart
        </Button>
      </div>
    </SheetDialog>
  );
}
