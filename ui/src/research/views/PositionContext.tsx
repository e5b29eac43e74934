// "Position and price context": the user's own holding of the subject, the
// price history over 100 and 200 days, and where the price and the entry sit
// against the dossier's fair-value range. Without a holding it shows nothing.
import './position.css';
import { useQuery } from '@tanstack/react-query';
import { useId } from 'react';
import { formatMoney } from '../../format/numbers';
import { operations } from '../../ops/operations';
import type { Holding, MarketLevelsAnswer } from '../../ops/schemas/portfolio';
import type { ResearchSubjectAnswer } from '../../ops/schemas/research';
import { PORTFOLIO_OVERVIEW_KEY } from '../../queries/keys';
import { useAppStore } from '../../store/app-store';
import { Tag } from '../../ui/surfaces';
import {
  basisNote,
  cardPrice,
  levelFigures,
  levelsExchange,
  LEVELS_FRESH_MS,
  levelsUsable,
  marketLevelsKey,
  NO_RANGE_TEXT,
  OVERVIEW_FRESH_MS,
  positionFigures,
  priceSourceChip,
  RANGE_FOOT,
  rangeReading,
  refusedLevelsText,
  subjectHolding,
  valuationFindings,
  verdictWord,
  type Figure,
  type LevelsDays,
} from './position-view';
import { priceSentence } from './range-geometry';
import { RangeBar } from './RangeBar';

export interface PositionContextProps {
  subject: string;
  /** The dossier's exchange, when it has one. */
  exchange: string | undefined;
  answer: Pick<ResearchSubjectAnswer, 'stages' | 'verdict'>;
}

const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));

function Figures({ figures, label }: { figures: Figure[]; label: string }) {
  return (
    <dl className="position-figures" aria-label={label}>
      {figures.map((figure) => (
        <div key={figure.label} className="position-figure">
          <dt>{figure.label}</dt>
          <dd className="figure">{figure.value}</dd>
        </div>
      ))}
    </dl>
  );
}

function useLevels(subject: string, exchange: string | null, days: LevelsDays, enabled: boolean) {
  return useQuery({
    queryKey: marketLevelsKey(subject, exchange ?? '', days),
    queryFn: () => operations.marketLevels({ symbol: subject, exchange: exchange ?? undefined, recentDays: days }),
    enabled: enabled && exchange !== null,
    staleTime: LEVELS_FRESH_MS,
  });
}

function Levels({ levels100, levels200, failure, holding, price }: { levels100: MarketLevelsAnswer | undefined; levels200: MarketLevelsAnswer | undefined; failure: string | null; holding: Holding; price: number | null }) {
  if (levels100 && levelsUsable(levels100)) {
    const sentence = priceSentence({ price, entry: holding.avg_cost ?? null, high: levels100.high_52w ?? null, low: levels100.low_52w ?? null });
    return (
      <div className="position-levels">
        <Figures figures={levelFigures(levels100, levels200, holding)} label="Price levels" />
        {sentence ? <p className="position-sentence">{sentence}</p> : null}
        <p className="position-note">{basisNote(levels100)}</p>
      </div>
    );
  }
  if (levels100) return <p className="position-note">{refusedLevelsText(levels100.error)}</p>;
  return failure !== null ? <p className="position-note">{refusedLevelsText(failure)}</p> : null;
}

export function PositionContext({ subject, exchange, answer }: PositionContextProps) {
  const headingId = useId();
  const connected = useAppStore((state) => state.conn === 'connected');
  const overview = useQuery({
    queryKey: PORTFOLIO_OVERVIEW_KEY,
    queryFn: ({ signal }) => operations.portfolioOverview(signal),
    enabled: connected,
    staleTime: OVERVIEW_FRESH_MS,
  });
  const holding = subjectHolding(overview.data?.holdings ?? [], subject, exchange);
  const venue = levelsExchange(exchange, holding);
  const levels100 = useLevels(subject, venue, 100, connected && holding !== null);
  const levels200 = useLevels(subject, venue, 200, connected && holding !== null);
  if (!holding) return null;

  const price = cardPrice(holding, levels100.data);
  const entry = typeof holding.avg_cost === 'number' && Number.isFinite(holding.avg_cost) ? holding.avg_cost : null;
  const priceCurrency = holding.price_currency || holding.currency || 'INR';
  const findings = valuationFindings(answer);
  const reading = findings.range
    ? rangeReading({ range: findings.range, price, entry, upsidePct: findings.upsidePct, money: (value) => formatMoney(value, priceCurrency) })
    : null;

  return (
    <section className="position-card card" aria-labelledby={headingId}>
      <div className="position-head">
        <h3 id={headingId} className="section-title">
          Your position
        </h3>
        <Tag tone={holding.price_source === 'live' ? 'ok' : 'neutral'}>{priceSourceChip(holding.price_source)}</Tag>
      </div>
      <Figures figures={positionFigures(holding)} label="Position" />
      {venue !== null ? (
        <Levels
          levels100={levels100.data}
          levels200={levels200.data}
          failure={levels100.isError ? message(levels100.error) : null}
          holding={holding}
          price={price}
        />
      ) : null}
      {findings.range && reading ? (
        <div className="position-range">
          <RangeBar bear={findings.range.bear} base={findings.range.base} bull={findings.range.bull} price={price} entry={entry} currency={priceCurrency} />
          <Figures
            figures={[
              { label: 'Dossier verdict', value: verdictWord(findings.verdict) },
              ...(reading.upside !== null ? [{ label: 'Upside to base', value: reading.upside }] : []),
            ]}
            label="Dossier reading"
          />
          {reading.priceLine ? <p className="position-sentence">{reading.priceLine}</p> : null}
          {reading.entryLine ? <p className="position-sentence">{reading.entryLine}</p> : null}
          <p className="position-note">{RANGE_FOOT}</p>
        </div>
      ) : (
        <p className="position-note">{NO_RANGE_TEXT}</p>
      )}
    </section>
  );
}
