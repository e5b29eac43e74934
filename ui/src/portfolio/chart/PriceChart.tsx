// A holding's or an index's price chart: ranges, the benchmark switch, the live tail and a hover read-out.
import { useQuery } from '@tanstack/react-query';
import { useId, useMemo, useState, type PointerEvent } from 'react';
import { formatChange, pnlClass } from '../../format/numbers';
import { operations } from '../../ops/operations';
import type { MarketChartAnswer } from '../../ops/schemas/portfolio';
import { LoadingRows } from '../../ui/placeholders';
import { SegmentedControl } from '../../ui/SegmentedControl';
import { marketOpen } from '../model';
import { LiveMark } from '../LiveMark';
import { useLedgerWidth } from '../useLedgerWidth';
import { chartDescription, chartGeometry, groupedValue, hoverPoint, hoverTimeLabel, type HoverPoint } from './geometry';
import { CHART_DISCLAIMER, dayDelta, fxNote, heroPrice, istDateTime, istTimeOfDay, sourceLine } from './head';
import type { ChartItem } from './item';
import { chartSeries, isShortRange, RANGES, type RangeKey } from './series';

const FAILED = 'The price provider could not refresh this history.';

export function chartPollMs(range: RangeKey, nowMs: number): number | false {
  if (!isShortRange(range)) return false;
  return marketOpen(nowMs) ? 15_000 : 60_000;
}

const textOf = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);
const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));

function useChart(item: ChartItem, range: RangeKey, active: boolean) {
  const days = RANGES.find((entry) => entry.key === range)?.days ?? 1;
  return useQuery({
    queryKey: ['chart', item.symbol, item.exchange, item.venue, item.currency, range],
    queryFn: async () => {
      const answer = await operations.marketChart({
        symbol: item.symbol,
        exchange: item.exchange ?? undefined,
        venue: item.venue ?? undefined,
        currency: item.currency || undefined,
        range: String(days),
        benchmark: true,
      });
      if (answer.ok === false) throw new Error(textOf(answer['error']) ?? textOf(answer['detail']) ?? FAILED);
      return answer;
    },
    enabled: active,
    retry: 1,
    refetchInterval: () => chartPollMs(range, Date.now()),
    refetchIntervalInBackground: true,
  });
}

export function PriceChart({ item, height, active }: { item: ChartItem; height: number; active: boolean }) {
  const [range, setRange] = useState<RangeKey>('d1');
  const [benchmarkOn, setBenchmarkOn] = useState(false);
  const [hover, setHover] = useState<HoverPoint | null>(null);
  const [boxRef, measured] = useLedgerWidth<HTMLDivElement>(760);
  const width = Math.max(240, Math.round(measured));
  const chart = useChart(item, range, active);
  const answer: MarketChartAnswer | undefined = chart.data;
  const descriptionId = useId();

  const series = useMemo(() => (answer ? chartSeries(answer, item, range, benchmarkOn) : null), [answer, item, range, benchmarkOn]);
  const geometry = useMemo(
    () => (series ? chartGeometry(series.drawn, series.benchmark, width, height, series.mode, range, answer?.prev_close, series.intraday) : null),
    [series, width, height, range, answer?.prev_close],
  );

  const benchmarkName = answer?.benchmark ? textOf(answer.benchmark.label) ?? textOf(answer.benchmark.symbol) ?? textOf(answer.benchmark.ticker) ?? 'Benchmark' : null;
  const delta = dayDelta(item);
  const error = chart.error ? message(chart.error) : null;

  const move = (event: PointerEvent<SVGSVGElement>) => {
    if (!geometry) return;
    const left = event.currentTarget.getBoundingClientRect().left;
    setHover(hoverPoint(geometry, event.clientX - left));
  };

  let body;
  if (!answer && !chart.error) {
    body = (
      <div role="status" aria-label="Loading chart">
        <LoadingRows rows={4} />
      </div>
    );
  } else if (!answer) {
    body = (
      <div className="chart-state">
        <p>{error ?? 'The chart could not be loaded.'}</p>
        <button type="button" className="btn" onClick={() => void chart.refetch()}>
          Retry
        </button>
      </div>
    );
  } else if (!series || !geometry || series.drawn.length < 2) {
    body = (
      <div className="chart-state">
        <p>{textOf(answer['error']) ?? 'No chart data for this holding.'}</p>
        {item.chartReason ? <p>{item.chartReason}</p> : null}
      </div>
    );
  } else {
    const absoluteAt = hover && series.mode === 'percent' ? series.absolute.find((point) => point.t === hover.point.t) : undefined;
    body = (
      <div className="chart-canvas" style={{ height }}>
        <svg
          role="img"
          aria-label={`Price chart for ${item.symbol}`}
          aria-describedby={descriptionId}
          className={`price-chart chart-${geometry.colour}`}
          width={width}
          height={height}
          viewBox={`0 0 ${width} ${height}`}
          onPointerMove={move}
          onPointerLeave={() => setHover(null)}
        >
          <g className="chart-grid">
            {geometry.grid.map((line) => (
              <line key={line.y} x1={12} x2={width - 12} y1={line.y} y2={line.y} />
            ))}
          </g>
          {geometry.prevClose ? (
            <g className="chart-prev-close">
              <line x1={12} x2={width - 12} y1={geometry.prevClose.y} y2={geometry.prevClose.y} strokeDasharray="4 4" />
            </g>
          ) : null}
          {geometry.areas.map((d, i) => (
            <path key={`area-${i}`} data-part="area" className="chart-area" d={d} />
          ))}
          {geometry.benchmark ? <path data-part="benchmark" className="chart-benchmark" d={geometry.benchmark} strokeDasharray="5 4" fill="none" /> : null}
          {geometry.segments.map((d, i) => (
            <path key={`line-${i}`} data-part="line" className="chart-line" d={d} fill="none" />
          ))}
          {/* The value labels come after the line, haloed in the background colour, so the line never runs through them. */}
          <g className="chart-labels" data-part="labels">
            {geometry.grid.map((line) => (
              <text key={line.y} x={width - 12} y={line.y - 3} textAnchor="end">
                {line.label}
              </text>
            ))}
            {geometry.prevClose ? (
              <text x={14} y={geometry.prevClose.y - 3}>
                {geometry.prevClose.label}
              </text>
            ) : null}
          </g>
          {geometry.ticks.map((tick, i) => (
            <text key={`tick-${i}`} className="chart-tick" x={tick.x} y={height - 6} textAnchor={tick.anchor}>
              {tick.label}
            </text>
          ))}
          {hover ? (
            <g className="chart-hover">
              <line x1={hover.point.x} x2={hover.point.x} y1={16} y2={height - 24} strokeDasharray="3 3" />
              <circle cx={hover.point.x} cy={hover.point.y} r={3.5} />
            </g>
          ) : null}
        </svg>
        <span id={descriptionId} hidden>
          {chartDescription(series.drawn)}
        </span>
        {hover ? (
          <div className="chart-tooltip" role="tooltip" style={{ left: hover.left, top: 8 }}>
            <div>{hoverTimeLabel(hover.point.t, series.intraday)}</div>
            {series.mode === 'percent' ? (
              <>
                {absoluteAt ? <div>{groupedValue(absoluteAt.close, 2)}</div> : null}
                <div>{formatChange(hover.point.close)}</div>
              </>
            ) : (
              <div>{groupedValue(hover.point.close, 2)}</div>
            )}
          </div>
        ) : null}
      </div>
    );
  }

  const fx = answer ? fxNote(answer.currency, item) : null;
  return (
    <div className="price-chart-block" ref={boxRef}>
      <div className="chart-hero">
        <span className="chart-hero-price">{heroPrice(item)}</span>
        <span className={`pill ${pnlClass(item.dayChange)}`}>{formatChange(item.dayChange)}</span>
        {delta ? <span className={pnlClass(item.dayChange)}>{delta}</span> : null}
        {item.live ? (
          <span className="chart-live">
            <LiveMark spoken={item.priceTime !== null} /> {item.priceTime !== null ? istTimeOfDay(item.priceTime) : 'Live'}
          </span>
        ) : null}
      </div>
      <div className="chart-controls">
        <SegmentedControl<RangeKey>
          label="Chart range"
          value={range}
          onChange={(next) => {
            setRange(next);
            setHover(null);
          }}
          options={RANGES.map((entry) => ({ value: entry.key, label: entry.label }))}
        />
        {benchmarkName ? (
          <button type="button" className="btn chart-benchmark-toggle" aria-pressed={benchmarkOn} onClick={() => setBenchmarkOn(!benchmarkOn)}>
            {benchmarkName}
          </button>
        ) : null}
      </div>
      {series?.mode === 'percent' ? (
        <p className="chart-legend">
          <span className="chart-legend-item">{item.symbol}</span> <span className="chart-legend-benchmark">{benchmarkName}</span>
        </p>
      ) : null}
      {series?.warning ? <p className="band band-warn">{series.warning}</p> : null}
      {error && answer ? (
        <div className="band band-warn chart-saved">
          <span>
            Showing saved history from {typeof answer.as_of === 'number' && answer.as_of > 0 ? istDateTime(answer.as_of > 1e12 ? answer.as_of / 1000 : answer.as_of) : 'the last successful update'}. {error}
          </span>{' '}
          <button type="button" className="btn" onClick={() => void chart.refetch()}>
            Retry
          </button>
        </div>
      ) : null}
      {body}
      {answer ? <p className="chart-note">{sourceLine(answer, item, range, Date.now())}</p> : null}
      {fx ? <p className="chart-note">{fx}</p> : null}
      {series?.mode === 'percent' && answer?.benchmark ? (
        <p className="chart-note">
          Benchmark: {benchmarkName} · {(textOf(answer.benchmark['provider']) ?? '—').toUpperCase()} · indexed to % change
        </p>
      ) : null}
      <p className="chart-note">{CHART_DISCLAIMER}</p>
    </div>
  );
}
