// A market-move report as the Market tab shows it: gaps, the verdict, who
// it is good for, the ranked reasons with their receipts, the rail, what
// came after the bell and the footer. Every core text is shown as text.
import { commands } from '../bridge/commands';
import { halfEvenDigits } from '../format/half-even';
import { normaliseAddress } from '../format/address';
import type { MoveReason, NarrativeLine } from '../ops/schemas/market-move';
import { appStore } from '../store/app-store';
import {
  awaitedFamilies,
  channelLabel,
  directionLabel,
  familyLabel,
  footerText,
  goodForGrid,
  istTime,
  ledgerLabel,
  longSessionDate,
  namedFigure,
  pendingFamilies,
  peopleLabel,
  reasonEvidence,
  reasonPoints,
  sectorLabel,
  signed,
  thinText,
  type Report,
} from './model';

const tone = (value: number | null | undefined) =>
  typeof value !== 'number' || value === 0 ? 'move-flat' : value > 0 ? 'move-up' : 'move-down';

function claimSources(claim: NarrativeLine, report: Report): string {
  return claim.receipts.map((id) => report.receipts[id]?.source || id).join(' · ');
}

function Claims({ claims, report, empty }: { claims: readonly NarrativeLine[]; report: Report; empty?: string }) {
  if (claims.length === 0) return empty ? <p className="market-muted">{empty}</p> : null;
  return (
    <ul className="market-claims">
      {claims.map((claim, index) => (
        <li key={index}>
          <span>{claim.text}</span>
          {claim.receipts.length > 0 ? <span className="market-muted"> {claimSources(claim, report)}</span> : null}
        </li>
      ))}
    </ul>
  );
}

function Outlook({ report }: { report: Report }) {
  const columns: [string, readonly NarrativeLine[]][] = [
    ['What the market expects', report.narrative.expects],
    ["What it doesn't believe", report.narrative.not_believed],
    ['What it fears', report.narrative.fears],
  ];
  return (
    <div className="market-outlook">
      {columns.map(([title, claims]) => (
        <section key={title} className="market-outlook-column">
          <h3 className="market-subheading">{title}</h3>
          <Claims claims={claims} report={report} empty="Nothing in today's sources shows this." />
        </section>
      ))}
    </div>
  );
}

const focusReason = (rank: number) => {
  const card = document.getElementById(`market-reason-${rank}`);
  if (!card) return;
  // Focus alone would scroll only as far as needed; the card's top goes to the top.
  if (typeof card.scrollIntoView === 'function') card.scrollIntoView({ block: 'start' });
  card.focus({ preventScroll: true });
};

function GoodForGrid({ reasons }: { reasons: readonly MoveReason[] }) {
  const grid = goodForGrid(reasons);
  const cell = (market: 'up' | 'down', people: 'up' | 'down') => {
    const ranks = grid.cells.find((c) => c.market === market && c.people === people)?.ranks ?? [];
    if (ranks.length === 0) return '—';
    return ranks.map((rank) => (
      <button key={rank} type="button" className="market-rank" aria-label={`Reason ${rank}`} onClick={() => focusReason(rank)}>
        {rank}
      </button>
    ));
  };
  return (
    <div className="market-grid-wrap">
      <table className="market-grid">
        <caption>Who it's good for</caption>
        <thead>
          <tr>
            <td />
            <th scope="col">Markets ▲</th>
            <th scope="col">Markets ▼</th>
          </tr>
        </thead>
        <tbody>
          {(['up', 'down'] as const).map((people) => (
            <tr key={people}>
              <th scope="row">{people === 'up' ? 'People ▲' : 'People ▼'}</th>
              <td>{cell('up', people)}</td>
              <td>{cell('down', people)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {grid.unplaced.length > 0 ? (
        <p className="market-muted">
          {'No clear direction on one side: '}
          {grid.unplaced.map((rank) => (
            <button key={rank} type="button" className="market-rank" aria-label={`Reason ${rank}`} onClick={() => focusReason(rank)}>
              {rank}
            </button>
          ))}
        </p>
      ) : null}
    </div>
  );
}

function Verdict({ report }: { report: Report }) {
  const nifty = report.day?.nifty ?? null;
  const close = nifty?.close;
  const points = nifty?.change_pts ?? 0;
  const percent = nifty?.change_pct ?? 0;
  const word = points > 0 ? 'up' : points < 0 ? 'down' : 'unchanged';
  return (
    <section className="market-verdict" aria-labelledby="market-verdict-title">
      <h2 id="market-verdict-title" className="market-eyebrow">
        Nifty 50 · close
      </h2>
      {typeof close === 'number' ? (
        <p className={`market-close ${tone(points)}`} aria-label={`${word} ${halfEvenDigits(Math.abs(points), 2)} points, ${halfEvenDigits(Math.abs(percent), 2)}%`}>
          <span className="market-close-level">{halfEvenDigits(close, 2)}</span>
          <span aria-hidden="true">{points > 0 ? ' ▲ ' : points < 0 ? ' ▼ ' : ' – '}</span>
          <span>{signed(points, 2)}</span> <span>{`${signed(percent, 2)}%`}</span>
        </p>
      ) : (
        <p className="market-close">{nifty?.display || 'No Nifty 50 close in this report.'}</p>
      )}
      <p className="market-peers">
        {(report.day?.peers ?? []).map((peer) => (
          <span key={peer.symbol} className={tone(peer.change_pct)}>
            {peer.display ? namedFigure(peer.symbol, peer.display) : `${peer.symbol} ${typeof peer.change_pct === 'number' ? `${signed(peer.change_pct, 2)}%` : '—'}`}
          </span>
        ))}
        {report.day?.vix?.display ? <span className={tone(report.day.vix.change_pct)}>{namedFigure('VIX', report.day.vix.display)}</span> : null}
      </p>
      {report.day?.breadth?.display ? (
        <p className="market-muted">
          Breadth {report.day.breadth.display}
          {report.day.breadth.universe ? ` · ${report.day.breadth.universe}` : ''}
        </p>
      ) : null}
      <GoodForGrid reasons={report.reasons} />
      <p className="market-headline">{report.narrative.headline || nifty?.display || 'The session'}</p>
      {report.narrative.why.length > 0 ? <p>Why: {report.narrative.why.map((claim) => claim.text).join(' ')}</p> : null}
      {report.unexplained && typeof report.unexplained.pts === 'number' ? (
        <p className="market-muted">
          Unexplained {Math.round(Math.abs(report.unexplained.pts))} pts
          {typeof report.unexplained.pct === 'number' ? ` (${report.unexplained.pct}%)` : ''}
          {report.unexplained.note ? ` ${report.unexplained.note}` : ''}
        </p>
      ) : null}
    </section>
  );
}

function ReasonCard({ reason, report, pending, running }: { reason: MoveReason; report: Report; pending: readonly string[]; running: boolean }) {
  const awaited = awaitedFamilies(reason.channel, pending);
  const market = directionLabel(reason.market_impact.direction);
  const people = directionLabel(reason.people_impact.direction);
  const evidence = reasonEvidence(reason, report, normaliseAddress);
  const summary = evidence
    .filter((item) => item.kind === 'receipt')
    .map((item) =>
      item.kind === 'receipt'
        ? item.firstSeen
          ? `${item.source} (first seen ${item.time === null ? '—' : istTime(item.time)})`
          : `${item.source} ${item.time === null ? '—' : istTime(item.time)}`
        : '',
    )
    .join(' · ');
  const count = reason.receipts.length + reason.data.filter((key) => key in report.data).length;
  const sectors = reason.market_impact.sectors.map(sectorLabel);
  return (
    <article id={`market-reason-${reason.rank}`} className="market-reason" tabIndex={-1} aria-labelledby={`market-reason-${reason.rank}-title`}>
      <header className="market-reason-head">
        <span className="market-reason-rank" aria-hidden="true">
          {reason.rank}
        </span>
        <h3 id={`market-reason-${reason.rank}-title`} className="market-reason-title" aria-label={`Reason ${reason.rank}: ${reason.title}`}>
          {reason.title}
        </h3>
        {awaited.length > 0 ? <span className="tag tag-soft">Awaits {awaited.map(familyLabel).join(', ')}</span> : null}
        {running ? <span className="tag tag-soft">Being replaced</span> : null}
      </header>
      <p className="market-chips">
        <span className="market-chip">
          Markets {market.glyph} {market.word}
          {reason.market_impact.size ? ` · ${reason.market_impact.size}` : ''}
        </span>
        <span className="market-chip" title="An assessment of who gains and who loses, not a measurement">
          People {people.glyph} {people.word}
          {reason.people_impact.who.length > 0 ? ` · ${reason.people_impact.who.map(peopleLabel).join(', ')}` : ''}
        </span>
      </p>
      {reason.plain ? <p>{reason.plain}</p> : null}
      {reason.people_impact.note ? <p className="market-muted">Assessment {reason.people_impact.note}</p> : null}
      {reason.divergence_note ? <p className="market-muted">{reason.divergence_note}</p> : null}
      <dl className="market-facts">
        <div>
          <dt>Channel</dt>
          <dd>
            {channelLabel(reason.channel)}
            {sectors.length > 0 ? ` → ${sectors.join(', ')}` : ''}
          </dd>
        </div>
        <div>
          <dt>Strength</dt>
          <dd>
            {reason.causal_strength}
            {reason.lines.length > 0 ? ` · est. ${signed(reasonPoints(reason), 0)} pts` : ''}
          </dd>
        </div>
        <div>
          <dt>First seen</dt>
          <dd>{typeof reason.timing?.first_seen_ts === 'number' ? istTime(reason.timing.first_seen_ts) : '—'}</dd>
        </div>
      </dl>
      {reason.stocks.length > 0 ? (
        <p className="market-stocks">
          {reason.stocks.map((stock) => (
            <button
              key={stock.symbol}
              type="button"
              className="btn btn-quiet btn-small"
              title={`Open the ${stock.symbol} dossier in Research`}
              onClick={() => appStore.getState().openResearchInRail(stock.symbol)}
            >
              {stock.symbol} {typeof stock.change_pct === 'number' ? `${signed(stock.change_pct, 1)}%` : ''}
            </button>
          ))}
        </p>
      ) : null}
      <details className="market-receipts">
        <summary>
          Receipts ({count}){summary ? <span className="market-muted"> {summary}</span> : null}
        </summary>
        <ul className="market-receipt-list">
          {evidence.map((item) =>
            item.kind === 'missing' ? (
              <li key={`missing-${item.id}`} className="market-muted">
                {item.id}: not in this report's receipt index
              </li>
            ) : item.kind === 'receipt' ? (
              <li key={`receipt-${item.id}`} className="market-receipt">
                <p className="market-receipt-title">{item.source}</p>
                <p className="market-muted">
                  {item.time === null ? '—' : istTime(item.time)} · {item.kind_}
                </p>
                {item.text ? <p>{item.text}</p> : null}
                {item.url ? (
                  <button type="button" className="btn btn-quiet btn-small" onClick={() => commands.openExternal(item.url ?? '').catch(() => undefined)}>
                    Open source
                  </button>
                ) : null}
              </li>
            ) : (
              <li key={`data-${item.key}`} className="market-receipt">
                <p className="market-receipt-title">{item.source}</p>
                <p className="market-muted">{item.time === null ? '—' : istTime(item.time)}</p>
                <p>{item.display}</p>
              </li>
            ),
          )}
        </ul>
      </details>
    </article>
  );
}

function Rail({ report }: { report: Report }) {
  const flows = report.coverage.gaps.filter((gap) => gap.family === 'flows' || gap.family === 'deals');
  const families = Object.entries(report.coverage.families);
  const expected = (family: string) => report.coverage.gaps.find((gap) => gap.family === family && typeof gap.expected_after_ts === 'number')?.expected_after_ts ?? null;
  return (
    <aside className="market-rail" aria-label="Inputs and contributors">
      <section>
        <h3 className="market-subheading">Flows and deals</h3>
        {flows.length === 0 ? (
          <p className="market-muted">No gaps reported for flows or deals.</p>
        ) : (
          <ul className="market-plain-list">
            {flows.map((gap, index) => (
              <li key={index}>
                {gap.line}
                {typeof gap.expected_after_ts === 'number' ? ` Usually ~${istTime(gap.expected_after_ts)}.` : ''}
              </li>
            ))}
          </ul>
        )}
      </section>
      <section>
        <h3 className="market-subheading">Inputs</h3>
        <ul className="market-plain-list">
          {families.map(([family, status]) => {
            const at = status === 'pending' ? expected(family) : null;
            return (
              <li key={family}>
                <span aria-hidden="true">{status === 'ok' ? '●' : status === 'pending' ? '○' : '×'}</span> {familyLabel(family)} {status || 'unknown'}
                {at !== null ? ` · ~${istTime(at)}` : ''}
              </li>
            );
          })}
          <li>sources {Object.keys(report.receipts).length}</li>
        </ul>
      </section>
      <section>
        <h3 className="market-subheading">Where the points came from</h3>
        <ul className="market-plain-list">
          {report.ledger.map((line) => (
            <li key={line.id}>
              {ledgerLabel(line.id)} <span className={tone(line.pts)}>{signed(line.pts, 1)}</span>
            </li>
          ))}
        </ul>
      </section>
    </aside>
  );
}

export function ReportView({ report, previous, locked, running }: { report: Report; previous: boolean; locked: boolean; running: boolean }) {
  const pending = pendingFamilies(report);
  return (
    <div className="market-report">
      <div className="market-report-main">
        {previous ? <p className="market-previous">Previous session's report · {longSessionDate(report.session_date)}</p> : null}
        {report.status === 'partial'
          ? report.coverage.gaps
              .filter((gap) => pending.includes(gap.family))
              .map((gap, index) => (
                <p key={index} className="market-strip">
                  {gap.line}
                  {typeof gap.expected_after_ts === 'number' && gap.expected_after_ts > 0 ? ` · usually arrives ~${istTime(gap.expected_after_ts)}` : ''}
                </p>
              ))
          : null}
        {report.status === 'thin' ? <p className="market-strip">{thinText(report.reasons.length)}</p> : null}
        {report.status === 'data_only' ? (
          <p className="market-strip">Data only: no model wrote reasons for this report. It shows the move, the contributors, breadth and the ranked evidence.</p>
        ) : null}
        {report.status === 'unavailable' ? (
          <p className="market-strip">No Nifty 50 close or previous close is available, so nothing can be explained yet.</p>
        ) : null}
        {locked ? <Outlook report={report} /> : null}
        <Verdict report={report} />
        <section className="market-reasons" aria-labelledby="market-reasons-title">
          <h2 id="market-reasons-title" className="market-section-title">
            Top reasons
          </h2>
          {report.reasons.length === 0 ? (
            <p className="market-muted">No reason met the evidence bar today. The move and its contributors are above.</p>
          ) : (
            report.reasons.map((reason) => <ReasonCard key={reason.id} reason={reason} report={report} pending={pending} running={running} />)
          )}
        </section>
        {!locked ? <Outlook report={report} /> : null}
        {report.narrative.after_the_bell.length > 0 ? (
          <section className="market-after" aria-labelledby="market-after-title">
            <h2 id="market-after-title" className="market-section-title">
              After the bell
            </h2>
            <p className="market-muted">Overnight news. It is never used to explain the close.</p>
            <Claims claims={report.narrative.after_the_bell} report={report} />
          </section>
        ) : null}
        {report.run && report.run.changes.length > 0 ? <p className="market-muted">Since the last run: {report.run.changes.join('; ')}.</p> : null}
        <p className="market-footer">{footerText(report)}</p>
      </div>
      <Rail report={report} />
    </div>
  );
}
