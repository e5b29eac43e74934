// The ledger's column headers: each one sorts by its column, a second click on the active one flips the order.
import { clickHeader, sortTooltip, type ColumnSet, type Headers, type SortId, type SortState } from './model';

export function LedgerHead({ columns, headers, sort, onSort }: { columns: ColumnSet; headers: Headers; sort: SortState; onSort: (next: SortState) => void }) {
  const cells: [SortId, string][] = [['holding', 'HOLDING']];
  if (columns.position) cells.push(['position', 'POSITION']);
  cells.push(['price', headers.price]);
  if (columns.trend) cells.push(['trend', headers.trend]);
  cells.push(['value', headers.value]);
  if (columns.gainAndDay) cells.push(['gain', 'GAIN'], ['day', 'DAY']);
  return (
    <div className="ledger-row ledger-head" role="group" aria-label="Sort by column">
      {cells.map(([id, text]) => {
        const active = sort.id === id;
        return (
          <button
            key={id}
            type="button"
            className={active ? 'ledger-head-cell active' : 'ledger-head-cell'}
            title={sortTooltip(id)}
            aria-label={active ? `${text}, ${sort.order === 'forward' ? 'ascending' : 'descending'}` : text}
            onClick={() => onSort(clickHeader(sort, id))}
          >
            {text}
            {active ? <span aria-hidden="true">{sort.order === 'forward' ? ' ↑' : ' ↓'}</span> : null}
          </button>
        );
      })}
    </div>
  );
}
