// The analysis blocks of an offering workspace: earnings quality, price-band
// valuation and synthesis, subscription demand and the grey market.
import { formatMoney, formatTwoDecimals, MISSING } from '../../format/numbers';
import { Icon } from '../../ui/Icon';
import { Tag } from '../../ui/surfaces';
import { titleCase } from './display';
import type { IpoDriver, IpoState } from './offering-state';

const WARNING_WORDS = ['non-recurring', 'temporary', 'accounting', 'cyclical', 'one-time'];
const OK_WORDS = ['structural', 'recurring', 'durable'];

/** The durability label of a driver and its tone; warning words win over "recurring". */
export function durabilityLabel(driver: IpoDriver): { text: string; tone: 'warn' | 'ok' | 'neutral' } {
  const text = driver.durability ?? driver.recurrence ?? 'durability unresolved';
  const lower = text.toLowerCase();
  if (WARNING_WORDS.some((w) => lower.includes(w))) return { text, tone: 'warn' };
  if (OK_WORDS.some((w) => lower.includes(w))) return { text, tone: 'ok' };
  return { text, tone: 'neutral' };
}

const times = (value: number | null) => (value === null ? MISSING : `${formatTwoDecimals(value)}x`);

export function IpoAnalysisBlocks({ state, idPrefix }: { state: IpoState; idPrefix: string }) {
  const { drivers, flags, valuation, synthesis, subscriptions, gmp } = state;
  return (
    <>
      <section className="ipo-block" aria-labelledby={`${idPrefix}-eq`}>
        <h3 id={`${idPrefix}-eq`} className="section-title">
          Earnings quality & durability
        </h3>
        {drivers.length === 0 && flags.length === 0 ? (
          <p className="empty-detail">
            No verified operating, exceptional, FX, inflation, policy-beneficiary, or one-time driver attribution has been filed yet.
          </p>
        ) : null}
        <ul className="ipo-list">
          {flags.map((flag, index) => (
            <li key={`f${index}`} className="ipo-receipt">
              <span className="ipo-name">{flag.title}</span>{' '}
              {flag.temporary ? (
                <Tag tone="warn" variant="outline">
                  <Icon name="clock" size={12} /> temporary
                </Tag>
              ) : null}{' '}
              {flag.severity ? <Tag>{flag.severity.toUpperCase()}</Tag> : null}
              {flag.detail ? <p className="ipo-meta">{flag.detail}</p> : null}
            </li>
          ))}
          {drivers.map((driver, index) => {
            const label = durabilityLabel(driver);
            const tail = [driver.origin, driver.cashNature, driver.confidence !== null ? `confidence ${Math.round(driver.confidence * 100)}%` : null].filter(Boolean);
            return (
              <li key={`d${index}`} className="ipo-receipt">
                <span className="ipo-name">{titleCase(driver.category)}</span> {driver.metric ? <span>{driver.metric}</span> : null}{' '}
                <Tag tone={label.tone} variant="outline">{label.text}</Tag>
                {driver.narrative ? <p className="ipo-meta">{driver.narrative}</p> : null}
                {tail.length > 0 ? <p className="ipo-meta">{tail.join(' · ')}</p> : null}
              </li>
            );
          })}
        </ul>
      </section>

      {valuation || synthesis ? (
        <section className="ipo-block ipo-paper" aria-labelledby={`${idPrefix}-val`}>
          <h3 id={`${idPrefix}-val`} className="section-title">
            Price-band valuation
          </h3>
          {valuation ? (
            <>
              <Tag tone={valuation.gmpExcluded ? 'ok' : 'bad'} variant="outline">{valuation.gmpExcluded ? 'GMP excluded' : 'GMP boundary unresolved'}</Tag>
              <dl className="ipo-facts">
                {(
                  [
                    ['MARKET CAP · LOW', formatMoney(valuation.marketCapLow, valuation.currency ?? undefined)],
                    ['MARKET CAP · HIGH', formatMoney(valuation.marketCapHigh, valuation.currency ?? undefined)],
                    ['NORMALISED EPS', valuation.normalisedEps === null ? MISSING : formatTwoDecimals(valuation.normalisedEps)],
                    ['P/E · LOW', times(valuation.peLow)],
                    ['P/E · HIGH', times(valuation.peHigh)],
                  ] as const
                ).map(([label, value]) => (
                  <div key={label} className="ipo-fact">
                    <dt>{label}</dt>
                    <dd>{value}</dd>
                  </div>
                ))}
              </dl>
              {valuation.assessment ? <p>{valuation.assessment}</p> : null}
              {valuation.earningsBasis ? <p className="ipo-meta">{`Earnings basis: ${valuation.earningsBasis}`}</p> : null}
              {valuation.assumptions.map((a, i) => (
                <p key={i} className="ipo-meta">
                  {a}
                </p>
              ))}
            </>
          ) : null}
          {synthesis ? (
            <>
              <h4 className="section-title">Synthesis & durability</h4>
              {synthesis.thesis ? <p>{synthesis.thesis}</p> : null}
              {synthesis.durabilitySummary ? <p className="ipo-meta">{synthesis.durabilitySummary}</p> : null}
              {synthesis.valuationSummary ? <p className="ipo-meta">{`Valuation: ${synthesis.valuationSummary}`}</p> : null}
              {synthesis.governanceSummary ? <p className="ipo-meta">{`Governance: ${synthesis.governanceSummary}`}</p> : null}
              {synthesis.confidenceSummary ? <p className="ipo-meta">{`Confidence: ${synthesis.confidenceSummary}`}</p> : null}
            </>
          ) : null}
        </section>
      ) : null}

      <section className="ipo-block ipo-warning-card" aria-labelledby={`${idPrefix}-demand`}>
        <h3 id={`${idPrefix}-demand`} className="section-title">
          Official subscription demand
        </h3>
        <p className="ipo-meta">Exchange-reported demand is a market signal, not evidence of business quality.</p>
        {subscriptions.every((s) => s.multiples.length === 0) ? (
          <p className="empty-detail">No official subscription snapshot is available.</p>
        ) : (
          <ul className="ipo-list">
            {subscriptions.flatMap((s, si) =>
              s.multiples.map((m, mi) => (
                <li key={`${si}-${mi}`}>
                  {`${m.label.toUpperCase()} ${formatTwoDecimals(m.value)}x ${s.provisional === false ? 'final' : 'provisional'} · as of ${s.asOf ?? 'unavailable'}`}
                </li>
              )),
            )}
          </ul>
        )}
        <h3 className="section-title">Unofficial grey market — not an exchange market</h3>
        <p className="ipo-meta">
          GMP, Kostak and subject-to-sauda quotes are unregulated observations from third parties. They may be stale, unverifiable or manipulated. They are excluded from fundamentals and valuation.
        </p>
        {gmp.length === 0 ? (
          <p className="empty-detail">No reviewed GMP provider observation is available. This is an explicit abstention, not a zero premium.</p>
        ) : (
          <ul className="ipo-list">
            {gmp.map((q, i) => (
              <li key={i}>
                {`${q.quoteType.replace(/_/g, ' ').toUpperCase()} ${q.provider ?? 'unknown source'} · ${q.verificationStatus ?? 'unverified'} ${q.value === null ? MISSING : formatMoney(q.value, q.currency ?? undefined)} as of ${q.asOf ?? 'unavailable'}`}
              </li>
            ))}
          </ul>
        )}
      </section>
    </>
  );
}
