// The detail under an open ledger row, shown while the Holding column is hidden.
import { formatChange, formatMoney, formatSignedMoney, MISSING, pnlClass } from '../format/numbers';
import { formatRelativeAge, istStampLabel } from '../format/time';
import { halfEvenDigits } from '../format/half-even';
import { appStore } from '../store/app-store';
import { Sparkline } from '../ui/Sparkline';
import { openDossier } from './actions';
import { trendPoints } from './LedgerRow';
import { LiveMark } from './LiveMark';
import { assetClassWord, costCurrency, dayMoveAmount, isLive, priceCurrency, quantityText, spanLabel, trendBaseline, trendMove, type Row } from './model';

export function RowDrawer({ row, dossier, nowMs, onChart }: { row: Row; dossier: string; nowMs: number; onChart: (row: Row) => void }) {
  const price = priceCurrency(row);
  const cost = costCurrency(row);
  const hasCost = row.has_cost_basis === true;
  const live = isLive(row);
  const points = trendPoints(row);
  const baseline = trendBaseline(row);
  const move = trendMove(row);
  const day = dayMoveAmount(row);
  const chart = row.chart_available === true;
  const span = spanLabel(row.spark_span);
  const facts: [string, string, string | null][] = [
    ['Quantity', quantityText(row.qty), null],
    ['Average cost', hasCost ? formatMoney(row.avg_cost, cost) : MISSING, hasCost ? null : 'no cost basis on file'],
    ['Invested', hasCost ? formatMoney(row.cost, cost) : MISSING, null],
    ['Market value', formatMoney(row.market_value, price), null],
    ['Unrealised P&L', hasCost ? formatMoney(row.gain, price) : MISSING, hasCost ? null : 'needs a cost basis'],
    ['Today', formatChange(row.day_change_pct), day === null ? null : formatSignedMoney(day, price)],
    ['Share of book', typeof row.allocation_pct === 'number' && Number.isFinite(row.allocation_pct) ? `${halfEvenDigits(row.allocation_pct, 1)}%` : MISSING, "of this currency's valued total"],
    ['Last price', formatMoney(row.price, price), live ? 'current exchange price' : 'remembered figure, not a current price'],
  ];
  const asOf = typeof row.price_as_of === 'number' && row.price_as_of > 0 ? row.price_as_of : null;
  const source = row.price_source ? row.price_source.toUpperCase() : 'NO SOURCE';
  return (
    <section className="row-drawer" aria-label={`Detail of ${row.symbol}`}>
      <div className="row-drawer-chart">
        <p className="row-drawer-head">
          <span>{(span ?? 'no series').toUpperCase()}</span> <span className={pnlClass(move)}>{formatChange(move)}</span>
        </p>
        {points.length >= 2 ? (
          <>
            <Sparkline points={points} width={null} height={84} filled endDot sign={move ?? 0} {...(baseline === null ? {} : { baseline })} />
            <p className="row-drawer-scale">
              <span>HIGH {formatMoney(Math.max(...points), price)}</span> <span>LOW {formatMoney(Math.min(...points), price)}</span>{' '}
              <span>
                {row.spark_span === 'tape' ? 'PREV CLOSE' : 'WINDOW OPEN'} {formatMoney(baseline, price)}
              </span>
            </p>
          </>
        ) : (
          <p className="holding-pane-note">{row.chart_reason || 'No trend series was returned for this holding.'}</p>
        )}
      </div>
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
      <p className="row-drawer-provenance">
        <span title={asOf === null ? undefined : `Price as of ${istStampLabel(asOf, nowMs)}`}>
          {source}
          {live ? (
            <>
              {' '}
              <LiveMark spoken={row.price_source !== 'live'} />
            </>
          ) : null}
          {asOf === null ? '' : ` · ${formatRelativeAge(asOf, nowMs)}`}
        </span>
        {row.venue ? <span>VENUE {row.venue}</span> : null}
        <span>CLASS {assetClassWord(row)}</span>
        {row.currency && row.currency.trim().toUpperCase() !== price.trim().toUpperCase() ? <span>COST CURRENCY {row.currency}</span> : null}
      </p>
      {row.price_error ? <p className="ledger-warning">{row.price_error}</p> : null}
      <div className="holding-actions">
        <button type="button" className="btn" title={`Open the research dossier for ${row.symbol} (Ctrl+Enter)`} onClick={() => openDossier(row)}>
          <span aria-hidden="true">↗</span> Dossier
        </button>
        <button type="button" className="btn" disabled={!chart} title={chart ? 'Open the full price chart' : row.chart_reason || 'No chart provider for this listing'} onClick={() => onChart(row)}>
          <span aria-hidden="true">▤</span> Price chart
        </button>
        <button type="button" className="btn" title={`Prefill Chat with a research question about ${row.symbol}`} onClick={() => appStore.getState().askAbout(row.symbol)}>
          <span aria-hidden="true">✦</span> Ask about this
        </button>
      </div>
      <p className="holding-dossier-stamp">DOSSIER {dossier}</p>
    </section>
  );
}
