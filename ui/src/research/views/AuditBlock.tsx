// The saved cross-stage audit, drawn only once it is verified for this
// revision and evidence. Notes, claims and paths come from a model, so every
// one of them is shown as plain text.
import { useId } from 'react';
import type { Audit } from '../../ops/schemas/research';
import { istStampLabel } from '../../format/time';
import { Disclosure } from '../../ui/Disclosure';
import { EvidenceTag, Receipt } from '../../ui/materials/Materials';
import { auditContext, auditProvenance, auditReceipts, auditResult, droppedNote } from './audit-view';

export interface AuditBlockProps {
  audit: Audit;
  /** The clock the "ago" of the stamp is measured against. */
  nowMs?: number;
}

export function AuditBlock({ audit, nowMs }: AuditBlockProps) {
  const result = auditResult(audit);
  const provenance = auditProvenance(audit, (ts) => istStampLabel(ts, nowMs ?? Date.now())).join('  \u00b7  ');
  const dropped = droppedNote(audit.dropped);
  const titleId = useId();
  return (
    <section className="audit-block card" data-outcome={result.outcome} aria-labelledby={titleId}>
      <div className="audit-block-head">
        <h3 id={titleId} className="section-title">
          Final cross-stage audit
        </h3>
        <EvidenceTag label="Result" value={result.text} outcome={result.outcome} />
      </div>
      <p className="audit-block-provenance">{provenance}</p>
      <p>{auditContext(audit)}</p>
      <div className="audit-block-receipts">
        {auditReceipts(audit).map((receipt, index) => (
          <Receipt key={index} title={receipt.title} stamp={receipt.stamp || undefined} outcome={receipt.outcome}>
            <p>{receipt.text}</p>
            {receipt.paths.length > 0 ? (
              <ul className="audit-block-paths">
                {receipt.paths.map((path, pathIndex) => (
                  <li key={pathIndex}>
                    <code>{path}</code>
                  </li>
                ))}
              </ul>
            ) : null}
          </Receipt>
        ))}
      </div>
      {audit.input_sha256 ? (
        <Disclosure title="Audit fingerprint">
          <p>Stored input checksum</p>
          <code className="audit-block-checksum">{audit.input_sha256}</code>
        </Disclosure>
      ) : null}
      {dropped ? <p className="audit-block-dropped">{dropped}</p> : null}
    </section>
  );
}
