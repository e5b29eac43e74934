// The rail's brief card: what was filed, or that nothing was.
import type { ResearchBrief } from '../../ops/schemas/research';
import { Button } from '../../ui/Button';
import { Tag } from '../../ui/surfaces';
import { briefGate } from './dossier-rules';

export function briefSummary(brief: ResearchBrief | undefined): string {
  if (!brief) return 'No brief on file';
  return briefGate(brief).satisfied ? 'Filed and approved' : 'Filed, not approved';
}

export function BriefCard({ brief, onEdit }: { brief: ResearchBrief | undefined; onEdit: () => void }) {
  if (!brief) {
    return (
      <div className="brief-rail">
        <p className="empty-title">No brief on file</p>
        <p className="panel-subtitle">The nine stages stay gated until a Phase-0 brief exists.</p>
        <Button size="small" onClick={onEdit}>
          Write it
        </Button>
      </div>
    );
  }
  const satisfied = briefGate(brief).satisfied;
  const falsifiers = brief.falsifiers ?? [];
  return (
    <div className="brief-rail">
      <div className="brief-rail-head">
        <Tag tone={satisfied ? 'ok' : 'warn'}>{satisfied ? 'approved' : 'not approved'}</Tag>
        <Button size="small" onClick={onEdit}>
          Edit
        </Button>
      </div>
      <p>{brief.edge_sentence ?? brief.research_question ?? brief.question ?? '—'}</p>
      <p className="eyebrow">{`Falsifiers (${falsifiers.length})`}</p>
      <ul className="brief-rail-falsifiers">
        {falsifiers.map((text, index) => (
          <li key={index}>{text}</li>
        ))}
      </ul>
      {brief.override_reason ? <p className="panel-subtitle">{`Filed under override — ${brief.override_reason}`}</p> : null}
    </div>
  );
}
