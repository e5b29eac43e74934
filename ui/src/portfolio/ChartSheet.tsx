// The larger chart of one holding or index, in a sheet that holds its item until closed.
import type { ReactNode } from 'react';
import { SheetDialog } from '../ui/SheetDialog';
import { Tag } from '../ui/surfaces';

export interface ChartSheetItem {
  key: string;
  symbol: string;
  exchange?: string | null | undefined;
  venue?: string | null | undefined;
  index: boolean;
}

export function ChartSheet({ item, onClose, children }: { item: ChartSheetItem | null; onClose: () => void; children?: ReactNode }) {
  return (
    <SheetDialog open={item !== null} onClose={onClose} title={item?.symbol ?? ''} width={820}>
      {item ? (
        <div className="chart-sheet">
          <div className="chart-sheet-tags">
            {item.venue ? <Tag>{item.venue.toUpperCase()}</Tag> : null}
            {item.exchange ? <Tag>{item.exchange}</Tag> : null}
            <Tag>{item.index ? 'INDEX' : 'EQUITY'}</Tag>
            <button type="button" className="button chart-sheet-close" onClick={onClose}>
              Close chart
            </button>
          </div>
          {children}
          <p className="chart-note">Research-only market context. Not investment advice.</p>
        </div>
      ) : null}
    </SheetDialog>
  );
}
