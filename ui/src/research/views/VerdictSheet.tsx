// The computed verdict; its full sheet arrives with the dossier verdict views.
import type { ResearchSubjectAnswer } from '../../ops/schemas/research';

export interface VerdictSheetProps {
  answer: ResearchSubjectAnswer;
}

export function VerdictSheet({ answer }: VerdictSheetProps) {
  const summary = answer.dossier?.verdict_summary;
  return (
    <section className="verdict-sheet card" aria-labelledby="verdict-title">
      <h3 id="verdict-title" className="section-title">
        Verdict
      </h3>
      {summary ? <p>{summary.replaceAll('_', ' ')}</p> : null}
    </section>
  );
}
