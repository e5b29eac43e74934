// The market index cards under the holding pane, and the compact tape above the ledger.
import { useId } from 'react';
import type { IndexQuote } from '../ops/schemas/portfolio';
import { pnlClass } from '../format/numbers';
import { groupedValue } from './chart/geometry';
import { Sparkline } from '../ui/Sparkline';
import { indexLabel, indexView, moveText, sessionLine } from './indices';
import { MISSING } from '../format/numbers';

const pointsOf = (index: IndexQuote): number[] => (Array.isArray(index.sparkline) ? index.sparkline : []);

export function IndexCards({ indices, nowMs, onOpen }: { indices: readonly IndexQuote[]; nowMs: number; onOpen: (index: IndexQuote) => void }) {
  if (indices.length === 0) return null;
  const session = sessionLine(indices, nowMs);
  const id = useId();
  return (
    <section className="index-cards" aria-label="MARKETS">
      <h3 className="index-cards-head">
        MARKETS{' '}
        <span aria-label={session.open ? `Market open, updated ${session.time}` : `Market closed, last value ${session.time}`}>
          {session.open ? `Open · ${session.time}` : `Closed · ${session.time}`}
        </span>
      </h3>
      <div className="index-card-grid">
        {indices.map((index, i) => {
          const view = indexView(index);
          return (
            <button
              key={index.spec ?? index.id ?? `index-${i}`}
              type="button"
              className="index-card"
              title={`Open the ${view.label} chart`}
              aria-describedby={`${id}-${i}`}
              onClick={() => onOpen(index)}
            >
              {/* Named by what the card shows; the spoken summary describes it. */}
              <span id={`${id}-${i}`} hidden>
                {indexLabel(view)}
              </span>
              <span className="index-card-label">{view.label}</span>
              <span className="index-card-level">{view.level === null ? MISSING : groupedValue(view.level, 2)}</span>
              <span className={`index-card-move ${pnlClass(view.points ?? view.change)}`}>{moveText(view)}</span>
              <Sparkline points={pointsOf(index)} width={null} height={34} filled sign={view.points ?? view.change ?? 0} {...(view.prevClose === null ? {} : { baseline: view.prevClose })} />
            </button>
          );
        })}
      </div>
      <p className="index-cards-note">
        NSE · BSE via your Zerodha Kite feed. Day move is measured against the previous settlement; the line is the live tape since this screen opened. Select an index for its full chart.
      </p>
    </section>
  );
}

export function IndexRibbon({ indices, nowMs, onOpen }: { indices: readonly IndexQuote[]; nowMs: number; onOpen: (index: IndexQuote) => void }) {
  if (indices.length === 0) return null;
  const session = sessionLine(indices, nowMs);
  return (
    <div className="index-ribbon" role="group" aria-label="Market index tape">
      <span className="index-ribbon-session">
        {session.open ? 'MARKET OPEN' : 'MARKET CLOSED'} {session.time}
      </span>
      {indices.map((index, i) => {
        const view = indexView(index);
        return (
          <button key={index.spec ?? index.id ?? `pip-${i}`} type="button" className="index-pip" title={`Open the ${view.label} chart`} onClick={() => onOpen(index)}>
            <span>{view.label.toUpperCase()}</span> <span>{view.level === null ? MISSING : groupedValue(view.level, 2)}</span>{' '}
            <span className={pnlClass(view.change)}>
              {view.change === null ? MISSING : `${view.change < 0 ? '▼' : '▲'} ${groupedValue(Math.abs(view.change), 2)}%`}
            </span>
            <Sparkline points={pointsOf(index)} width={40} height={14} sign={view.points ?? view.change ?? 0} />
          </button>
        );
      })}
    </div>
  );
}
