// Per-currency totals, never converted between currencies, and how current the prices are.
import { formatMoney, formatChange, MISSING } from '../format/numbers';
import { istStampLabel } from '../format/time';
import type { CurrencySummary, Provenance } from './model';

function caption(summary: CurrencySummary, equities: boolean): string {
  const notes: string[] = [];
  if (summary.currency === '—') notes.push('Currency unavailable; total withheld.');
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

function Figure({ summary, equities }: { summary: CurrencySummary; equities: boolean }) {
  const noun = equities ? 'equity value' : 'cash balance';
  const label = `${summary.currency} ${summary.fullValuation ? '' : 'priced '}${noun}`;
  const value = summary.valued > 0 && summary.currency !== '—' ? formatMoney(summary.marketValue, summary.currency) : MISSING;
  const note = caption(summary, equities);
  return (
    <div className="book-figure">
      <span className="book-figure-label">{label}</span>
      <span className="book-figure-value">{value}</span>
      {equities && summary.gain !== null ? (
        <span className="book-figure-delta">
          {formatMoney(Math.abs(summary.gain), summary.currency)}
          {summary.gainPct !== null ? ` (${formatChange(summary.gainPct)})` : ''} unrealised
        </span>
      ) : null}
      {note ? <span className="book-figure-caption">{note}</span> : null}
    </div>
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
      <div className="book-figures">
        {summaries.map((summary) => (
          <Figure key={summary.currency} summary={summary} equities={equities} />
        ))}
      </div>
      {summaries.length > 1 ? <p className="book-note">Totals stay in their own currencies; no currency conversion is applied.</p> : null}
      <div className="provenance-receipt" role="group" aria-label={provenanceLabel(provenance, nowMs)}>
        <span className={`provenance-tag tone-${provenance.tone}`}>{provenance.label}</span>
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
