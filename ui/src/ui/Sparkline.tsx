import { useId } from 'react';
import { direction } from '../format/numbers';

export interface SparklineProps {
  points: readonly number[];
  /** Width in px units; null takes the full width. */
  width?: number | null;
  height?: number;
  sign?: number;
  baseline?: number;
  filled?: boolean;
  endDot?: boolean;
}

interface Geometry {
  line: string;
  area: string;
  baselineY: number | null;
  end: { x: number; y: number };
}

/** Maps the points into the box; the vertical range covers the points and the baseline. */
export function sparklineGeometry(points: readonly number[], width: number, height: number, baseline: number | undefined, endDot: boolean): Geometry {
  const pad = endDot ? 4.06 : 0.7;
  const values = baseline === undefined ? [...points] : [...points, baseline];
  const low = Math.min(...values);
  const high = Math.max(...values);
  const y = (value: number) => (high === low ? height / 2 : pad + ((high - value) / (high - low)) * (height - 2 * pad));
  const x = (index: number) => pad + (index / (points.length - 1)) * (width - 2 * pad);
  const coords = points.map((value, index) => ({ x: x(index), y: y(value) }));
  const line = coords.map((c, i) => `${i === 0 ? 'M' : 'L'}${c.x.toFixed(2)} ${c.y.toFixed(2)}`).join(' ');
  const floor = baseline === undefined ? height : y(baseline);
  const first = coords[0] ?? { x: 0, y: 0 };
  const end = coords[coords.length - 1] ?? { x: 0, y: 0 };
  const area = `${line} L${end.x.toFixed(2)} ${floor.toFixed(2)} L${first.x.toFixed(2)} ${floor.toFixed(2)} Z`;
  return { line, area, baselineY: baseline === undefined ? null : y(baseline), end };
}

export function Sparkline({ points, width = 64, height = 20, sign, baseline, filled = false, endDot = false }: SparklineProps) {
  const gradientId = useId();
  const boxWidth = width ?? 100;
  const cssWidth = width === null ? '100%' : `calc(${width} * var(--px))`;
  const cssHeight = `calc(${height} * var(--px))`;
  if (points.length < 2) return <span className="sparkline-empty" style={{ display: 'inline-block', width: cssWidth, height: cssHeight }} />;
  const dir = direction(sign ?? (points[points.length - 1] ?? 0) - (points[0] ?? 0));
  const geometry = sparklineGeometry(points, boxWidth, height, baseline, endDot);
  const rising = dir === 'long';
  return (
    <svg
      className={`sparkline spark-${dir}`}
      viewBox={`0 0 ${boxWidth} ${height}`}
      preserveAspectRatio={width === null ? 'none' : undefined}
      style={{ width: cssWidth, height: cssHeight }}
      aria-hidden="true"
    >
      {filled ? (
        <>
          <defs>
            <linearGradient id={gradientId} x1="0" y1={rising ? '0' : '1'} x2="0" y2={rising ? '1' : '0'}>
              <stop offset="0" stopColor="currentColor" stopOpacity="0.26" />
              <stop offset="1" stopColor="currentColor" stopOpacity="0.03" />
            </linearGradient>
          </defs>
          <path d={geometry.area} fill={`url(#${gradientId})`} stroke="none" />
        </>
      ) : null}
      {geometry.baselineY !== null ? (
        <line className="spark-baseline" x1="0" x2={boxWidth} y1={geometry.baselineY} y2={geometry.baselineY} strokeDasharray="3 3" />
      ) : null}
      <path d={geometry.line} fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" strokeLinejoin="round" />
      {endDot ? (
        <line x1={geometry.end.x} y1={geometry.end.y} x2={geometry.end.x} y2={geometry.end.y} stroke="currentColor" strokeWidth={1.4 * 3.2} strokeLinecap="round" />
      ) : null}
    </svg>
  );
}
