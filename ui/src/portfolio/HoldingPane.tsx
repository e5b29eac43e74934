// The side column's view of the open row: its position, and the ways into research and chat.
import { formatMoney, formatNumber, formatChange, MISSING } from '../format/numbers';
import { EmptySurface } from '../ui/placeholders';
import { costCurrency, priceCurrency, quantityText, type Row } from './model';
import { openDossier } from './actions';
import { appStore } from '../store/app-store';

export function HoldingPane({ row, dossier }: { row: Row | null; dossier: string }) {
  if (!row) {
    return <EmptySurface title="No holding open" detail="Select a row to open its detail." icon="portfolio" />;
  }
  const price = priceCurrency(row);
  const hasCost = row.has_cost_basis === true;
  const facts: [string, string][] = [
    ['Quantity', quantityText(row.qty)],
    ['Average cost', hasCost ? formatMoney(row.avg_cost, costCurrency(row)) : MISSING],
    ['Invested', hasCost ? formatMoney(row.cost, costCurrency(row)) : MISSING],
    ['Market value', formatMoney(row.market_value, price)],
    ['Last price', formatMoney(row.price, price)],
    ['Today', formatChange(row.day_change_pct)],
  ];
  return (
    <section className="holding-pane" aria-label={`Holding ${row.symbol}`}>
      <h2 className="holding-pane-symbol">{row.symbol}</h2>
      {row.name ? <p className="holding-pane-name">{row.name}</p> : null}
      <h3>Position</h3>
      <dl className="holding-facts">
        {facts.map(([term, value]) => (
          <div key={term}>
            <dt>{term}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <p className="holding-dossier-stamp">DOSSIER {dossier}</p>
      <div className="holding-actions">
        <button type="button" className="button" title={`Open the research dossier for ${row.symbol} (Ctrl+Enter)`} onClick={() => openDossier(row)}>
          Dossier
        </button>
        <button type="button" className="button" onClick={() => appStore.getState().askAbout(row.symbol)}>
          Ask Corva
        </button>
      </div>
      <p className="holding-pane-note">{formatNumber(row.allocation_pct, 1) === MISSING ? 'share unknown' : `${formatNumber(row.allocation_pct, 1)}% of book`}</p>
    </section>
  );
}
