// The fair-value range bar: loss tint left of the base mark, gain tint right
// of it, and optional dots for the price and the entry. Plain positioned
// elements; the legend carries the same figures as text.
import './range-bar.css';
import { formatMoney } from '../../format/numbers';
import { rangeGeometry } from './range-geometry';

export interface RangeBarProps {
  bear: number;
  base: number;
  bull: number;
  price?: number | null;
  entry?: number | null;
  /** The currency of the legend's money. */
  currency?: string;
}

const usable = (value: number | null | undefined): value is number => typeof value === 'number' && Number.isFinite(value);

export function RangeBar({ bear, base, bull, price, entry, currency = 'INR' }: RangeBarProps) {
  const geometry = rangeGeometry(bear, base, bull, price, entry);
  const legend: Array<[string, number]> = [
    ['bear', bear],
    ['base', base],
    ['bull', bull],
  ];
  if (usable(price)) legend.push(['price', price]);
  if (usable(entry)) legend.push(['entry', entry]);
  return (
    <div className="range-bar">
      <div className="range-bar-track" aria-hidden="true">
        <span className="range-bar-loss" style={{ left: 0, width: `${geometry.basePct}%` }} />
        <span className="range-bar-gain" style={{ left: `${geometry.basePct}%`, width: `${100 - geometry.basePct}%` }} />
        <span className="range-bar-base" style={{ left: `${geometry.basePct}%` }} />
        {geometry.pricePct !== null ? <span className="range-bar-dot range-bar-price" style={{ left: `${geometry.pricePct}%` }} /> : null}
        {geometry.entryPct !== null ? <span className="range-bar-dot range-bar-entry" style={{ left: `${geometry.entryPct}%` }} /> : null}
      </div>
      <p className="range-bar-legend">
        {legend.map(([name, value]) => (
          <span key={name} className={`range-bar-key range-bar-key-${name}`}>{`${name} ${formatMoney(value, currency)}`}</span>
        ))}
      </p>
    </div>
  );
}
