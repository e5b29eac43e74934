// The share of each holding in its currency's own valued total, as one stacked bar per currency.
import { useId } from 'react';
import { allocationGroups, allocationLabel, type Row } from './model';

const SHADES = [1, 0.7, 0.52, 0.36, 0.24];

export function Allocation({ equities }: { equities: readonly Row[] }) {
  const head = useId();
  const groups = allocationGroups(equities);
  if (groups.length === 0) return null;
  return (
    <section className="allocation" aria-labelledby={head}>
      <h3 id={head}>Allocation by currency</h3>
      {groups.map((group) => (
        <div key={group.currency} className="allocation-group">
          {groups.length > 1 ? <p className="allocation-currency">{group.currency}</p> : null}
          <div className="allocation-bar" role="img" aria-label={allocationLabel(group.slices)}>
            {group.slices.map((slice, i) => (
              <span
                key={slice.id}
                className={slice.isOther ? 'allocation-slice allocation-other' : 'allocation-slice'}
                style={{ width: `${slice.percent}%`, opacity: slice.isOther ? 1 : SHADES[i] ?? 0.24 }}
              />
            ))}
          </div>
          <ul className="allocation-legend">
            {group.slices.map((slice) => (
              <li key={slice.id}>
                {slice.symbol} {Math.round(slice.percent)}%
              </li>
            ))}
          </ul>
        </div>
      ))}
      <p className="holding-pane-note">Share of each currency's own valued total. Currencies are never blended.</p>
    </section>
  );
}
