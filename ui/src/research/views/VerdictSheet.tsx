// The computed verdict as a filed document: masthead, scorecard, notes, the
// supported and exception columns, scenarios and the footer. Claims and flags
// come from model workers, so every one of them is plain text.
import { useId } from 'react';
import { istStampLabel } from '../../format/time';
import type { Audit, ComputedVerdict, ProCon, ResearchSubjectAnswer } from '../../ops/schemas/research';
import { DocumentWithRail, EvidenceTag, LedgerRow, MeterRule, MonoValue, PaperSheet, Receipt } from '../../ui/materials/Materials';
import type { Outcome } from '../../ui/outcomes';
import {
  auditTag,
  computedAssessment,
  confidenceNote,
  hardFlags,
  masthead,
  QUALITY_BASIS_NOTE,
  qualityBasis,
  scenarios,
  scorecard,
  stagesLine,
  VERDICT_FOOTER,
  weightNote,
} from './verdict-view';
import { newsRead, type NewsReadView } from './news-read';

export interface VerdictSheetProps {
  answer: ResearchSubjectAnswer;
  subject: string;
  /** The audit that passed verification for this revision, if any. */
  audit?: Audit | null;
  /** The clock the "ago" of the stamp is measured against. */
  nowMs?: number;
}

function ClaimList({ title, claims, outcome, glyph }: { title: string; claims: ProCon[]; outcome: Outcome; glyph: string }) {
  return (
    <section className="verdict-claims" data-outcome={outcome} aria-label={title}>
      <h4 className="verdict-claims-title">
        {title} <span className="verdict-claims-count">{claims.length}</span>
      </h4>
      {claims.length === 0 ? (
        <p className="verdict-claims-empty">None filed.</p>
      ) : (
        <ul>
          {claims.map((claim, index) => (
            <li key={index}>
              <span className="verdict-claim-glyph" aria-hidden="true">
                {glyph}
              </span>
              <span>{claim.point ?? ''}</span>
              {claim.stage ? <span className="verdict-claim-stage">{`stage \u00b7 ${claim.stage}`}</span> : null}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function NewsRead({ read }: { read: NewsReadView }) {
  const titleId = useId();
  return (
    <section className="verdict-news-read" aria-labelledby={titleId}>
      <h4 id={titleId}>News read for this assessment</h4>
      <p>{read.says}</p>
      {read.items.length > 0 ? (
        <ul>
          {read.items.map((item, index) => (
            <li key={index}>
              <strong>{item.source}</strong>
              {item.detail ? <p className="verdict-news-detail">{item.detail}</p> : null}
              {item.why ? <p>{item.why}</p> : null}
              {item.priceMove ? <p>{item.priceMove}</p> : null}
            </li>
          ))}
        </ul>
      ) : null}
      {read.more ? <p>{read.more}</p> : null}
      {read.effects.map((effect, index) => (
        <p key={index}>{effect}</p>
      ))}
    </section>
  );
}

function VerdictBody({ answer, subject, verdict, audit, nowMs, titleId }: { answer: ResearchSubjectAnswer; subject: string; verdict: ComputedVerdict; audit: Audit | null; nowMs: number; titleId: string }) {
  const head = masthead(answer, verdict, (ts) => istStampLabel(ts, nowMs));
  const card = scorecard(verdict);
  const status = auditTag(audit ? audit.audit_status ?? audit.status : null);
  const hasNewsBrief = Boolean(answer.plain_brief?.news);
  const notes = [confidenceNote(verdict), weightNote(verdict)].filter((note): note is string => note !== null);
  const basis = qualityBasis(verdict, hasNewsBrief);
  const redFlags = verdict.red_flags ?? [];
  const stages = stagesLine(verdict);
  const read = newsRead(answer.plain_brief?.news);
  return (
    <>
      <header className="verdict-masthead">
        <div className="verdict-kind">
          <span>{head.kind}</span>
          {head.lite ? <span className="verdict-lite">LITE PATH</span> : null}
          {head.stamp ? <span className="verdict-stamp">{head.stamp}</span> : null}
        </div>
        <h3 id={titleId} className="verdict-subject">
          {subject}
        </h3>
        <p className="verdict-identity">{head.identity}</p>
      </header>
      <div className="verdict-assessment">
        <LedgerRow label="Computed assessment" value={computedAssessment(verdict)} />
        <LedgerRow label="Cross-stage audit" value={<EvidenceTag label={status.label} value={status.value} outcome={status.outcome} />} />
      </div>
      <div className="verdict-scorecard" role="group" aria-label={card.label}>
        <div className="verdict-readouts">
          {card.readouts.map((readout) => (
            <div key={readout.label} className="verdict-readout">
              <span className="verdict-readout-label">{readout.label}</span>
              <MonoValue text={readout.value} size={18} />
              {readout.meter !== undefined ? <MeterRule fraction={readout.meter} label={readout.label} /> : null}
            </div>
          ))}
        </div>
        <div className="verdict-tags">
          {card.tags.map((tag) => (
            <EvidenceTag key={tag.label} label={tag.label} value={tag.value} outcome={tag.outcome} />
          ))}
        </div>
      </div>
      {notes.map((note) => (
        <p key={note} className="verdict-note">
          {note}
        </p>
      ))}
      {basis ? <LedgerRow label="Quality basis" value={basis} note={QUALITY_BASIS_NOTE} /> : null}
      {hardFlags(verdict).map((flag, index) => (
        <Receipt key={index} title="Hard flag" stamp={flag.stamp || undefined} outcome="exception">
          <p>{flag.text}</p>
        </Receipt>
      ))}
      <DocumentWithRail
        documentMinimum={280}
        railWidth={300}
        document={<ClaimList title="Supported by evidence" claims={verdict.pros ?? []} outcome="supported" glyph={'\u2713'} />}
        rail={<ClaimList title="Material exceptions" claims={verdict.cons ?? []} outcome="exception" glyph={'\u2212'} />}
      />
      {redFlags.length > 0 ? (
        <section className="verdict-red-flags" aria-label="Red flags">
          <h4>Red flags</h4>
          <ul>
            {redFlags.map((flag, index) => (
              <li key={index}>
                <span>{flag.flag ?? ''}</span>
                {flag.stage ? <span className="verdict-claim-stage">{`stage \u00b7 ${flag.stage}`}</span> : null}
              </li>
            ))}
          </ul>
        </section>
      ) : null}
      {scenarios(verdict).length > 0 ? (
        <section className="verdict-scenarios" aria-label="Filed scenarios">
          <h4>Filed scenarios</h4>
          {scenarios(verdict).map((scenario) => (
            <Receipt key={scenario.title} title={scenario.title} outcome={scenario.outcome}>
              <p>{scenario.text}</p>
            </Receipt>
          ))}
        </section>
      ) : null}
      {read ? <NewsRead read={read} /> : null}
      <footer className="verdict-footer">
        <p>{VERDICT_FOOTER}</p>
        {stages ? <span className="verdict-stages">{stages}</span> : null}
      </footer>
    </>
  );
}

export function VerdictSheet({ answer, subject, audit = null, nowMs }: VerdictSheetProps) {
  const titleId = useId();
  const verdict = answer.verdict?.computed;
  if (!verdict) return null;
  return (
    <section className="verdict-sheet" aria-labelledby={titleId}>
      <PaperSheet>
        <VerdictBody answer={answer} subject={answer.dossier?.subject || subject} verdict={verdict} audit={audit} nowMs={nowMs ?? Date.now()} titleId={titleId} />
      </PaperSheet>
    </section>
  );
}
