// The larger chart of one holding or index, in a sheet that holds its item until closed.
import { SheetDialog } from '../ui/SheetDialog';
import { Tag } from '../ui/surfaces';
import type { ChartItem } from './chart/item';
import { PriceChart } from './chart/PriceChart';

export function ChartSheet({ item, onClose }: { item: ChartItem | null; onClose: () => void }) {
  return (
    <SheetDialog open={item !== null} onClose={onClose} title={item?.symbol ?? ''} width={820}>
      {item ? (
        <div className="chart-sheet">
          <div className="chart-sheet-tags">
            {item.venue ? <Tag>{item.venue.toUpperCase()}</Tag> : null}
            {item.exchange ? <Tag>{item.exchange}</Tag> : null}
            <Tag>{item.index ? 'INDEX' : 'EQUITY'}</Tag>
            <button type="button" className="btn chart-sheet-close" onClick={onClose}>
              Close chart
            </button>
          </div>
          <PriceChart key={item.symbol} item={item} height={260} active />
        </div>
      ) : null}
    </SheetDialog>
  );
}
