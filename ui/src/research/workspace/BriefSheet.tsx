// "Before researching …": the decision brief that gates stage 1.
import { useQuery } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { researchOps } from '../../ops/research-ops';
import type { ResearchBrief } from '../../ops/schemas/research';
import { Button, IconButton } from '../../ui/Button';
import { isComposing } from '../../ui/composition';
import { SheetDialog } from '../../ui/SheetDialog';
import { Spinner } from '../../ui/Spinner';
import { addWritten, briefRequest, canFile, draftFalsifiers, toggleChosen, type BriefDraft } from './brief-draft';
import { briefEdgeSentence } from './dossier-rules';

export const BRIEF_REFUSED = 'The brief could not be filed.';

export interface BriefSheetProps {
  open: boolean;
  subject: string;
  brief: ResearchBrief | undefined;
  requestedLens: string;
  onClose: () => void;
  /** After a filing: the workspace refreshes. */
  onFiled: () => void;
}

const message = (error: unknown): string => (error instanceof Error ? error.message : String(error));

function BriefForm({ subject, brief, requestedLens, onClose, onFiled }: Omit<BriefSheetProps, 'open'>) {
  const [draft, setDraft] = useState<BriefDraft>(() => ({ edge: briefEdgeSentence(brief), chosen: [], written: [...(brief?.falsifiers ?? [])] }));
  const [own, setOwn] = useState('');
  const [filing, setFiling] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const edgeField = useRef<HTMLTextAreaElement>(null);
  // The sheet takes the focus as it opens; the edge sentence takes it from there.
  useEffect(() => {
    const timer = setTimeout(() => edgeField.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, []);
  const suggestions = useQuery({
    queryKey: ['research', 'brief-suggest', subject],
    queryFn: () => researchOps.suggestFalsifiers(subject),
    staleTime: 0,
    gcTime: 0,
    retry: false,
  });
  const candidates = suggestions.data?.candidates ?? [];
  const count = draftFalsifiers(draft).length;

  const file = async (approved: boolean) => {
    if (filing) return;
    setFiling(true);
    setProblem(null);
    try {
      const answer = await researchOps.setBrief(briefRequest(subject, draft, approved));
      if (answer.ok === false) {
        setProblem(BRIEF_REFUSED);
        return;
      }
      onFiled();
      onClose();
    } catch (error) {
      setProblem(message(error));
    } finally {
      setFiling(false);
    }
  };

  const addOwn = () => {
    setDraft((current) => addWritten(current, own));
    setOwn('');
  };

  return (
    <div className="brief-form">
      {requestedLens ? <p className="brief-lens">{`Requested research lens: ${requestedLens}. Include it in your own edge sentence if it fits your research.`}</p> : null}
      <p className="brief-lede">Two answers, written now, while you can still be talked out of this. Nine workers run after it.</p>
      <section className="brief-card card">
        <h3 className="section-title">What do you know that the price does not?</h3>
        <p className="panel-subtitle">One sentence, your words. If you cannot finish it, record that uncertainty before starting research.</p>
        <textarea
          rows={3}
          aria-label="Edge sentence"
          placeholder="The market is pricing … as if … but …"
          value={draft.edge}
          ref={edgeField}
          onChange={(event) => setDraft({ ...draft, edge: event.target.value })}
        />
      </section>
      <section className="brief-card card">
        <div className="brief-card-head">
          <h3 className="section-title">What would prove you wrong?</h3>
          <span className={count >= 3 ? 'brief-counter brief-counter-met' : 'brief-counter'} aria-label={`${count} of 3 falsifiers chosen`}>
            {`${count} of 3`}
          </span>
        </div>
        <p className="panel-subtitle">Pick at least three. These become the tripwires the dossier is checked against later, so vague ones cost you then.</p>
        {suggestions.isPending ? (
          <p className="brief-reading">
            <Spinner size="mini" label="Reading the numbers" />
            {`Reading ${subject}'s numbers…`}
          </p>
        ) : candidates.length === 0 ? (
          <p className="panel-subtitle">{`No suggestions for ${subject} — its filings did not support a computed screen. Write your own below.`}</p>
        ) : (
          <div className="brief-suggestions">
            {candidates.map((candidate) => (
              <button
                key={candidate.text}
                type="button"
                className="brief-suggestion"
                aria-pressed={draft.chosen.includes(candidate.text)}
                onClick={() => setDraft(toggleChosen(draft, candidate.text))}
              >
                <span>{candidate.text}</span>
                {candidate.failing ? <span className="brief-failing">already failing the screen</span> : null}
              </button>
            ))}
          </div>
        )}
        {draft.written.length > 0 ? (
          <ul className="brief-written">
            {draft.written.map((text) => (
              <li key={text}>
                <span>{text}</span>
                <IconButton label="Remove falsifier" icon="x" onClick={() => setDraft({ ...draft, written: draft.written.filter((item) => item !== text) })} />
              </li>
            ))}
          </ul>
        ) : null}
        <div className="brief-own">
          <input
            aria-label="Write your own falsifier"
            placeholder="Write your own…"
            value={own}
            onChange={(event) => setOwn(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter' && !isComposing(event.nativeEvent)) {
                event.preventDefault();
                addOwn();
              }
            }}
          />
          <Button onClick={addOwn}>Add</Button>
        </div>
      </section>
      {problem ? (
        <p role="alert" className="brief-problem">
          {problem}
        </p>
      ) : null}
      <div className="sheet-actions">
        <Button
          title="Files the brief as incomplete and lets the run proceed. The gap stands as recorded on the dossier."
          disabled={filing}
          onClick={() => void file(false)}
        >
          Skip — record the gap
        </Button>
        <Button variant="primary" disabled={!canFile(draft)} busy={filing} onClick={() => void file(true)}>
          File brief
        </Button>
      </div>
    </div>
  );
}

export function BriefSheet(props: BriefSheetProps) {
  return (
    <SheetDialog open={props.open} onClose={props.onClose} title={`Before researching ${props.subject}`} width={640}>
      {props.open ? <BriefForm {...props} /> : null}
    </SheetDialog>
  );
}
