// Per-currency totals, never converted between currencies, and how current the prices are.
import { halfEvenDigits } from '../format/half-even';
import { formatChange, formatMoney, formatSignedMoney, MISSING } from '../format/numbers';
import { istStampLabel } from '../format/time';
import { StatBlock } from '../ui/StatBlock';
import { Dot } from '../ui/surfaces';
import type { CurrencySummary, Provenance } from './model';

const UNKNOWN_CURRENCY = '—';

function caption(summary: CurrencySummary, equities: boolean): string {
  const notes: string[] = [];
  if (summary.currency === UNKNOWN_CURRENCY) notes.push('Currency unavailable; total withheld.');
  if (!summary.fullValuation) {
    notes.push(`${summary.valued} of ${summary.count} ${equities ? 'holdings' : 'balances'} valued; total unavailable.`);
  }
  if (equities && !summary.fullCost) {
    notes.push(
      summary.covered === 0
        ? 'Gain needs a cost basis in this currency.'
        : `Cost basis covers ${summary.covered} of ${summary.count} holdings; gain unavailable.`,
    );
  }
  return notes.join(' ');
}

/** Money of the summary's currency; withheld while the currency is unknown. */
const money = (summary: CurrencySummary, value: number | null) =>
  value === null || summary.currency === UNKNOWN_CURRENCY ? MISSING : formatMoney(value, summary.currency);

/** The currency's total: the hero of a one-currency book, else one compact figure of several. */
function TotalFigure({ summary, equities, size }: { summary: CurrencySummary; equities: boolean; size: 'hero' | 'compact' }) {
  const noun = equities ? 'equity value' : 'cash balance';
  const label = `${summary.currency} ${summary.fullValuation ? '' : 'priced '}${noun}`;
  const value = money(summary, summary.valued > 0 ? summary.marketValue : null);
  const gain = equities ? summary.gain : null;
  const delta =
    gain === null
      ? undefined
      : { value: gain, text: `${formatMoney(Math.abs(gain), summary.currency)}${summary.gainPct !== null ? ` (${formatChange(summary.gainPct)})` : ''} unrealised` };
  const note = caption(summary, equities);
  return <StatBlock label={label} value={value} size={size} {...(delta ? { delta } : {})} {...(note ? { caption: note } : {})} />;
}

/** What the book cost: all of it with a full cost basis, else the part that is known. */
function CostFigure({ summary }: { summary: CurrencySummary }) {
  return summary.fullCost ? (
    <StatBlock label="Invested" value={money(summary, summary.invested)} caption="Recorded cost basis" />
  ) : (
    <StatBlock label="Known cost" value={money(summary, summary.invested)} caption={`${summary.covered} of ${summary.count} holdings`} />
  );
}

/** Today's move against the previous close, over every holding or over those that report one. */
function DayFigure({ summary }: { summary: CurrencySummary }) {
  const value = summary.dayMove === null || summary.currency === UNKNOWN_CURRENCY ? MISSING : formatSignedMoney(summary.dayMove, summary.currency);
  const dayPct = summary.dayPct;
  const delta = dayPct === null ? undefined : { value: dayPct, text: `${halfEvenDigits(Math.abs(dayPct), 1)}%` };
  return summary.fullDay ? (
    <StatBlock label="Day move" value={value} caption="Against previous close" {...(delta ? { delta } : {})} />
  ) : (
    <StatBlock label="Reported day move" value={value} caption={`${summary.dayCovered} of ${summary.count} holdings`} {...(delta ? { delta } : {})} />
  );
}

function Figures({ summaries, equities }: { summaries: CurrencySummary[]; equities: boolean }) {
  const only = summaries.length === 1 ? summaries[0] : undefined;
  if (only) {
    return (
      <div className="book-figures book-figures-one">
        <TotalFigure summary={only} equities={equities} size="hero" />
        {equities ? (
          <>
            <CostFigure summary={only} />
            <DayFigure summary={only} />
          </>
        ) : null}
      </div>
    );
  }
  return (
    <>
      <div className="book-figures">
        {summaries.map((summary) => (
          <TotalFigure key={summary.currency} summary={summary} equities={equities} size="compact" />
        ))}
      </div>
      <p className="book-note">Totals stay in their own currencies; no currency conversion is applied.</p>
    </>
  );
}

export function provenanceLabel(p: Provenance, nowMs: number): string {
  let text = `Price provenance: ${p.label.toLowerCase()}, ${p.priced} of ${p.total} priced`;
  if (p.state === 'partial') text += `, ${p.live} live`;
  if (p.sources.length > 0) text += `, source ${p.sources.join(', ')}`;
  if (p.oldest !== null) text += `, oldest price ${istStampLabel(p.oldest, nowMs)}`;
  return text;
}

export function BookBand({ summaries, provenance, equities, nowMs }: { summaries: CurrencySummary[]; provenance: Provenance; equities: boolean; nowMs: number }) {
  return (
    <section className="book-band" aria-label="Book">
      <Figures summaries={summaries} equities={equities} />
      <div className="provenance-receipt" role="group" aria-label={provenanceLabel(provenance, nowMs)}>
        <span className={`provenance-tag tone-${provenance.tone}`}>
          {provenance.state === 'live' ? <Dot /> : null}
          {provenance.label}
        </span>
        <span>
          PRICED {provenance.priced} of {provenance.total}
        </span>
        {provenance.state === 'partial' ? <span>LIVE {provenance.live}</span> : null}
        {provenance.sources.length > 0 ? <span>SOURCE {provenance.sources.join(' · ')}</span> : null}
        <span>OLDEST PRICE {provenance.oldest !== null ? istStampLabel(provenance.oldest, nowMs) : 'unavailable'}</span>
      </div>
    </section>
  );
}
