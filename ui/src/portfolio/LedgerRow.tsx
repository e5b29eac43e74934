// One holding in the ledger: a button that opens or closes the row, with its actions on a context menu.
import { useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { appStore } from '../store/app-store';
import { Popover } from '../ui/Popover';
import { openDossier } from './actions';
import { MenuList, type MenuItem } from '../ui/ActionMenu';
import { formatChange, formatMoney, formatSignedMoney, MISSING, pnlClass } from '../format/numbers';
import { formatRelativeAge } from '../format/time';
import { halfEvenDigits } from '../format/half-even';
import { Sparkline } from '../ui/Sparkline';
import { LiveMark } from './LiveMark';
import { costCurrency, dayMoveAmount, isLive, priceCurrency, quantityText, spanLabel, trendBaseline, trendMove, type ColumnSet, type Row } from './model';

/** What a screen reader hears for the row. */
export function rowSummary(row: Row): string {
  const currency = priceCurrency(row);
  const parts = [row.symbol];
  if (row.name) parts.push(row.name);
  parts.push(`${quantityText(row.qty)} units`);
  // The cells are hidden from screen readers, so the live mark is said here.
  const priced = typeof row.price === 'number' && Number.isFinite(row.price);
  parts.push(priced ? `${isLive(row) ? 'live price' : 'price'} ${formatMoney(row.price, currency)}` : 'no price');
  if (typeof row.market_value === 'number' && Number.isFinite(row.market_value)) parts.push(`value ${formatMoney(row.market_value, currency)}`);
  if (row.has_cost_basis === true && typeof row.gain === 'number' && Number.isFinite(row.gain)) {
    parts.push(`${row.gain < 0 ? 'down' : 'up'} ${formatMoney(Math.abs(row.gain), currency)}`);
  } else parts.push('no cost basis');
  parts.push(`today ${formatChange(row.day_change_pct)}`);
  return parts.join(', ');
}

/** The finite points of the row's trend series. */
export function trendPoints(row: Row): number[] {
  return Array.isArray(row.sparkline) ? row.sparkline.filter((point) => Number.isFinite(point)) : [];
}

/** "+2.4% over today's tape", or why there is no trend. */
export function trendTooltip(row: Row): string {
  const span = spanLabel(row.spark_span);
  const move = trendMove(row);
  if (span === null || trendPoints(row).length < 2) return `No trend series for ${row.symbol}`;
  return `${formatChange(move)} over ${span}`;
}

function TrendCell({ row, compact, caption }: { row: Row; compact: boolean; caption: boolean }) {
  const points = trendPoints(row);
  const baseline = trendBaseline(row);
  const move = trendMove(row);
  return (
    <span aria-hidden="true" className="ledger-cell ledger-trend" title={trendTooltip(row)}>
      {points.length >= 2 ? (
        <Sparkline points={points} width={compact ? 54 : 100} height={26} endDot sign={move ?? 0} {...(baseline === null ? {} : { baseline })} />
      ) : (
        MISSING
      )}
      {caption ? <span className="ledger-caption">{formatChange(move)}</span> : null}
    </span>
  );
}

/** The entries shared by the row's menu: dossier, chart (only when one exists) and the chat prompt. */
export function rowMenuItems(row: Row, onChart: (row: Row) => void): MenuItem[] {
  const chart = row.chart_available === true;
  return [
    { kind: 'item', title: `Open ${row.symbol} dossier`, onSelect: () => openDossier(row) },
    chart
      ? { kind: 'item', title: 'Price chart', onSelect: () => onChart(row) }
      : { kind: 'item', title: 'Price chart', disabled: true, tooltip: row.chart_reason || 'No chart provider for this listing', onSelect: () => undefined },
    { kind: 'item', title: 'Ask about this', onSelect: () => appStore.getState().askAbout(row.symbol) },
  ];
}

export interface LedgerRowProps {
  row: Row;
  columns: ColumnSet;
  open: boolean;
  onToggle: () => void;
  onChart: (row: Row) => void;
  nowMs: number;
}

export function LedgerRow({ row, columns, open, onToggle, onChart, nowMs }: LedgerRowProps) {
  const button = useRef<HTMLButtonElement>(null);
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);
  const openMenu = (event: MouseEvent<HTMLButtonElement>) => {
    event.preventDefault();
    setMenuAt({ x: event.clientX, y: event.clientY });
  };
  const menuKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (!((event.shiftKey && event.key === 'F10') || event.key === 'ContextMenu')) return;
    event.preventDefault();
    const rect = event.currentTarget.getBoundingClientRect();
    setMenuAt({ x: rect.left, y: rect.bottom });
  };
  const menuLabel = `Actions for ${row.symbol}`;
  const currency = priceCurrency(row);
  const hasCost = row.has_cost_basis === true;
  const source = row.price_source ? row.price_source.toLowerCase() : 'no source';
  const age = typeof row.price_as_of === 'number' && row.price_as_of > 0 ? ` · ${formatRelativeAge(row.price_as_of, nowMs)}` : '';
  return (
    <>
    <button type="button" className="ledger-row" aria-pressed={open} onClick={onToggle} onContextMenu={openMenu} onKeyDown={menuKey} ref={button}>
      {/* The summary is the row's name; the cells repeat it visually. */}
      <span className="visually-hidden">{rowSummary(row)}</span>
      <span aria-hidden="true" className="ledger-cell ledger-identity">
        <span className="ledger-symbol-line">
          <span className="ledger-symbol">{row.symbol}</span>
          {row.price_error ? <span className="ledger-warning" title={row.price_error}>!</span> : null}
        </span>
        <span className="ledger-caption">{[columns.exchange ? row.exchange : undefined, row.name].filter(Boolean).join(' · ')}</span>
      </span>
      {columns.position ? (
        <span aria-hidden="true" className="ledger-cell">
          {hasCost ? `${quantityText(row.qty)} × ${formatMoney(row.avg_cost, costCurrency(row))}` : `${quantityText(row.qty)} units`}
          <span className="ledger-caption">{hasCost && typeof row.cost === 'number' ? `${formatMoney(row.cost, costCurrency(row))} invested` : 'no cost basis'}</span>
        </span>
      ) : null}
      <span aria-hidden="true" className="ledger-cell">
        <span>
          {isLive(row) ? (
            <>
              <LiveMark />{' '}
            </>
          ) : null}
          {formatMoney(row.price, currency)}
        </span>
        <span className="ledger-caption">{columns.gainAndDay ? source + age : formatChange(row.day_change_pct)}</span>
      </span>
      {columns.trend ? <TrendCell row={row} compact={!columns.trendCaption} caption={columns.trendCaption} /> : null}
      <span aria-hidden="true" className="ledger-cell">
        {formatMoney(row.market_value, currency)}
        <span className="ledger-caption">
          {columns.gainAndDay
            ? typeof row.allocation_pct === 'number' ? `${halfEvenDigits(row.allocation_pct, 1)}% of book` : 'share unknown'
            : hasCost && typeof row.gain === 'number' ? formatSignedMoney(row.gain, currency) : MISSING}
        </span>
      </span>
      {columns.gainAndDay ? (
        <span aria-hidden="true" className="ledger-cell">
          {hasCost && typeof row.gain === 'number' ? formatSignedMoney(row.gain, currency) : MISSING}
          <span className="ledger-caption">{hasCost ? formatChange(row.gain_pct) : 'no cost basis'}</span>
        </span>
      ) : null}
      {columns.gainAndDay ? (
        <span aria-hidden="true" className="ledger-cell">
          <span className={pnlClass(row.day_change_pct)}>{formatChange(row.day_change_pct)}</span>
          <span className="ledger-caption">{formatSignedMoney(dayMoveAmount(row), currency)}</span>
        </span>
      ) : null}
    </button>
    <Popover open={menuAt !== null} onClose={() => setMenuAt(null)} label={menuLabel} anchor={button} at={menuAt} placement="below-start">
      <MenuList label={menuLabel} items={rowMenuItems(row, onChart)} onClose={() => setMenuAt(null)} />
    </Popover>
    </>
  );
}
