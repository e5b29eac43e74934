// The confirmation before a destructive action: "<danger> <subject>?".
import { Button } from '../../ui/Button';
import { SheetDialog } from '../../ui/SheetDialog';

export interface DangerConfirmProps {
  open: boolean;
  dangerTitle: string;
  subject: string;
  note?: string;
  onCancel: () => void;
  onConfirm: () => void;
}

export function DangerConfirm({ open, dangerTitle, subject, note = 'This cannot be undone.', onCancel, onConfirm }: DangerConfirmProps) {
  return (
    <SheetDialog open={open} onClose={onCancel} title={`${dangerTitle} ${subject}?`} width={420}>
      <p className="sheet-text">{note}</p>
      <div className="sheet-actions">
        <Button onClick={onCancel}>Cancel</Button>
        <Button variant="danger" onClick={onConfirm}>
          {dangerTitle}
        </Button>
      </div>
    </SheetDialog>
  );
}
