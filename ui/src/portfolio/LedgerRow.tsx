// One holding in the ledger: a button that opens or closes the row.
import { formatChange, formatMoney, MISSING } from '../format/numbers';
import { formatRelativeAge } from '../format/time';
import { halfEvenDigits } from '../format/half-even';
import { costCurrency, isLive, priceCurrency, quantityText, type ColumnSet, type Row } from './model';

/** What a screen reader hears for the row. */
export function rowSummary(row: Row): string {
  const currency = priceCurrency(row);
  const parts = [row.symbol];
  if (row.name) parts.push(row.name);
  parts.push(`${quantityText(row.qty)} units`);
  parts.push(typeof row.price === 'number' && Number.isFinite(row.price) ? `price ${formatMoney(row.price, currency)}` : 'no price');
  if (typeof row.market_value === 'number' && Number.isFinite(row.market_value)) parts.push(`value ${formatMoney(row.market_value, currency)}`);
  if (row.has_cost_basis === true && typeof row.gain === 'number' && Number.isFinite(row.gain)) {
    parts.push(`${row.gain < 0 ? 'down' : 'up'} ${formatMoney(Math.abs(row.gain), currency)}`);
  } else parts.push('no cost basis');
  parts.push(`today ${formatChange(row.day_change_pct)}`);
  return parts.join(', ');
}

export function LedgerRow({ row, columns, open, onToggle, nowMs }: { row: Row; columns: ColumnSet; open: boolean; onToggle: () => void; nowMs: number }) {
  const currency = priceCurrency(row);
  const hasCost = row.has_cost_basis === true;
  const source = row.price_source ? row.price_source.toLowerCase() : 'no source';
  const age = typeof row.price_as_of === 'number' && row.price_as_of > 0 ? ` · ${formatRelativeAge(row.price_as_of, nowMs)}` : '';
  return (
    <button type="button" className="ledger-row" aria-pressed={open} onClick={onToggle}>
      {/* The summary is the row's name; the cells repeat it visually. */}
      <span className="visually-hidden">{rowSummary(row)}</span>
      <span aria-hidden="true" className="ledger-cell ledger-identity">
        <span className="ledger-symbol">{row.symbol}</span>
        {row.price_error ? <span className="ledger-warning" title={row.price_error}>!</span> : null}
        <span className="ledger-caption">{[columns.exchange ? row.exchange : undefined, row.name].filter(Boolean).join(' · ')}</span>
      </span>
      {columns.position ? (
        <span aria-hidden="true" className="ledger-cell">
          {hasCost ? `${quantityText(row.qty)} × ${formatMoney(row.avg_cost, costCurrency(row))}` : `${quantityText(row.qty)} units`}
          <span className="ledger-caption">{hasCost && typeof row.cost === 'number' ? `${formatMoney(row.cost, costCurrency(row))} invested` : 'no cost basis'}</span>
        </span>
      ) : null}
      <span aria-hidden="true" className="ledger-cell">
        {isLive(row) ? <span className="live-mark" aria-hidden="true">●</span> : null}
        {formatMoney(row.price, currency)}
        <span className="ledger-caption">{columns.gainAndDay ? source + age : formatChange(row.day_change_pct)}</span>
      </span>
      <span aria-hidden="true" className="ledger-cell">
        {formatMoney(row.market_value, currency)}
        <span className="ledger-caption">
          {columns.gainAndDay
            ? typeof row.allocation_pct === 'number' ? `${halfEvenDigits(row.allocation_pct, 1)}% of book` : 'share unknown'
            : hasCost && typeof row.gain === 'number' ? formatMoney(row.gain, currency) : MISSING}
        </span>
      </span>
      {columns.gainAndDay ? (
        <span aria-hidden="true" className="ledger-cell">
          {hasCost ? formatMoney(row.gain, currency) : MISSING}
          <span className="ledger-caption">{hasCost ? formatChange(row.gain_pct) : 'no cost basis'}</span>
        </span>
      ) : null}
      {columns.gainAndDay ? <span aria-hidden="true" className="ledger-cell">{formatChange(row.day_change_pct)}</span> : null}
    </button>
  );
}
