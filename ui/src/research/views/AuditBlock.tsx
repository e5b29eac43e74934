// The saved cross-stage audit, drawn only once it is verified for this
// revision and evidence; its findings arrive with the dossier audit views.
import type { Audit } from '../../ops/schemas/research';
import { auditOutcome } from '../../ui/outcomes';

export interface AuditBlockProps {
  audit: Audit;
}

export function AuditBlock({ audit }: AuditBlockProps) {
  return (
    <section className="audit-block card" data-outcome={auditOutcome(audit.audit_status ?? audit.status)} aria-labelledby="audit-block-title">
      <h3 id="audit-block-title" className="section-title">
        Final cross-stage audit
      </h3>
      {audit.audit_status ?? audit.status ? <p>{(audit.audit_status ?? audit.status ?? '').replaceAll('_', ' ')}</p> : null}
    </section>
  );
}
