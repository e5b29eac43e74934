// The side column's view of the open row: its chart or price, position facts, the ways into research and chat,
// the allocation per currency and the market index cards.
import { formatChange, formatMoney, formatSignedMoney, MISSING, pnlClass } from '../format/numbers';
import { istStampLabel } from '../format/time';
import type { IndexQuote } from '../ops/schemas/portfolio';
import { appStore } from '../store/app-store';
import { Icon } from '../ui/Icon';
import { Sparkline } from '../ui/Sparkline';
import { Tag } from '../ui/surfaces';
import { openDossier } from './actions';
import { Allocation } from './Allocation';
import { itemFromRow } from './chart/item';
import { PriceChart } from './chart/PriceChart';
import { IndexCards } from './IndexCards';
import { LiveMark } from './LiveMark';
import { trendPoints } from './LedgerRow';
import { assetClassWord, costCurrency, dayMoveAmount, holdingKey, isLive, priceCurrency, quantityText, type Row } from './model';

export interface HoldingPaneProps {
  row: Row | null;
  dossier: string;
  active: boolean;
  equities: readonly Row[];
  indices: readonly IndexQuote[];
  nowMs: number;
  onChart: (row: Row) => void;
  onIndex: (index: IndexQuote) => void;
}

/** "LIVE ● · 2m ago" style stamp: the source word in capitals, the live mark and the age. */
function PriceStamp({ row, nowMs }: { row: Row; nowMs: number }) {
  if (typeof row.price !== 'number' || !Number.isFinite(row.price)) return <>No price is available.</>;
  const source = row.price_source ? row.price_source.toUpperCase() : 'NO SOURCE';
  return (
    <>
      {source}
      {isLive(row) ? (
        <>
          {' '}
          <LiveMark spoken={row.price_source !== 'live'} />
        </>
      ) : null}
      {typeof row.price_as_of === 'number' && row.price_as_of > 0 ? ` · ${istStampLabel(row.price_as_of, nowMs)}` : null}
    </>
  );
}

function PriceHero({ row, nowMs }: { row: Row; nowMs: number }) {
  const points = trendPoints(row);
  const caption =
    row.spark_span === 'tape' && points.length >= 2 ? 'Live tape since this screen opened.' : row.spark_span === 'daily' ? 'Settled daily closes.' : 'No trend series for this holding.';
  return (
    <div className="holding-hero">
      <span className="chart-hero-price">{formatMoney(row.price, priceCurrency(row))}</span>{' '}
      <span className={`pill ${pnlClass(row.day_change_pct)}`}>{formatChange(row.day_change_pct)}</span>
      <p className="holding-stamp">
        <PriceStamp row={row} nowMs={nowMs} />
      </p>
      <Sparkline points={points} width={null} height={46} sign={row.day_change_pct ?? 0} />
      <p className="holding-pane-note">{caption}</p>
    </div>
  );
}

export function HoldingPane({ row, dossier, active, equities, indices, nowMs, onChart, onIndex }: HoldingPaneProps) {
  const tail = (
    <>
      <Allocation equities={equities} />
      <IndexCards indices={indices} nowMs={nowMs} onOpen={onIndex} />
    </>
  );
  if (!row) {
    return (
      <div className="holding-pane">
        {/* A heading, as an open row's symbol is: the column's own headings sit under it. */}
        <div className="empty-surface">
          <Icon name="portfolio" size={28} />
          <h2 className="empty-title">Select a holding</h2>
          <p className="empty-detail">Select a row in the ledger to inspect its price, cost basis and provenance.</p>
        </div>
        {tail}
      </div>
    );
  }
  const price = priceCurrency(row);
  const cost = costCurrency(row);
  const hasCost = row.has_cost_basis === true;
  const live = isLive(row);
  const chart = row.chart_available === true;
  const day = dayMoveAmount(row);
  const facts: [string, string, string | null][] = [
    ['Quantity', quantityText(row.qty), null],
    ['Average cost', hasCost ? formatMoney(row.avg_cost, cost) : MISSING, hasCost ? null : 'no cost basis on file'],
    ['Invested', hasCost ? formatMoney(row.cost, cost) : MISSING, null],
    ['Market value', formatMoney(row.market_value, price), null],
    ['Unrealised P&L', hasCost && typeof row.gain === 'number' ? formatSignedMoney(row.gain, price) : MISSING, hasCost ? null : 'needs a cost basis'],
    ['Today', formatChange(row.day_change_pct), day === null ? null : formatSignedMoney(day, price)],
    ['Price source', row.price_source || 'unavailable', live ? 'current exchange price' : 'remembered figure, not a current price'],
    ['Price as of', typeof row.price_as_of === 'number' && row.price_as_of > 0 ? istStampLabel(row.price_as_of, nowMs) : MISSING, null],
  ];
  if (row.price_error) facts.push(['Price error', row.price_error, null]);
  const chartTip = chart ? 'Open the chart in a larger window' : row.chart_reason || 'No chart provider for this listing';
  const cls = assetClassWord(row).toUpperCase();
  return (
    <section className="holding-pane" aria-label={`Holding ${row.symbol}`}>
      <h2 className="holding-pane-symbol">{row.symbol}</h2>
      {row.name ? <p className="holding-pane-name">{row.name}</p> : null}
      <div className="holding-tags">
        {row.exchange ? <Tag>{row.exchange}</Tag> : null}
        {row.venue ? <Tag>{row.venue}</Tag> : null}
        <Tag>{cls}</Tag>
      </div>
      {chart ? <PriceChart key={holdingKey(row)} item={itemFromRow(row)} height={200} active={active} /> : <PriceHero row={row} nowMs={nowMs} />}
      <h3>Position</h3>
      <dl className="holding-facts">
        {facts.map(([term, value, note]) => (
          <div key={term}>
            <dt>{term}</dt>
            <dd>
              {value}
              {note ? <span className="holding-fact-note">{note}</span> : null}
            </dd>
          </div>
        ))}
      </dl>
      <div className="holding-actions">
        <button type="button" className="btn" title={`Open the research dossier for ${row.symbol} (Ctrl+Enter)`} onClick={() => openDossier(row)}>
          <span aria-hidden="true">↗</span> Dossier
        </button>
        <button type="button" className="btn" title={`Prefill Chat with a research question about ${row.symbol}`} onClick={() => appStore.getState().askAbout(row.symbol)}>
          <span aria-hidden="true">✦</span> Ask Corva
        </button>
        <button type="button" className="btn" title={chartTip} disabled={!chart} onClick={() => onChart(row)}>
          <span aria-hidden="true">▤</span> Full chart
        </button>
      </div>
      <p className="holding-dossier-stamp">DOSSIER {dossier}</p>
      {tail}
    </section>
  );
}
