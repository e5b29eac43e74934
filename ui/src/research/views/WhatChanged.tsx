// "What changed" since the last refresh and since the previous revision.
import type { RefreshDiff, RevisionDiff } from '../../ops/schemas/research';
import { Disclosure } from '../../ui/Disclosure';
import { NOTHING_CHANGED, refreshSection, revisionSection, type DiffSection } from './what-changed';

export interface WhatChangedProps {
  revisionDiff: RevisionDiff | null | undefined;
  refreshDiff: RefreshDiff | null | undefined;
}

function Section({ section }: { section: DiffSection }) {
  const empty = section.rows.length === 0 && section.notes.length === 0;
  return (
    <section className="what-changed-section" aria-label={section.title}>
      <h4>{section.title}</h4>
      {empty ? <p>{NOTHING_CHANGED}</p> : null}
      {section.rows.length > 0 ? (
        <dl className="what-changed-rows">
          {section.rows.map((row, index) => (
            <div key={index} className="what-changed-row">
              <dt>{row.field}</dt>
              <dd>{row.change}</dd>
            </div>
          ))}
        </dl>
      ) : null}
      {section.notes.map((note, index) => (
        <p key={index}>{note}</p>
      ))}
    </section>
  );
}

export function WhatChanged({ revisionDiff, refreshDiff }: WhatChangedProps) {
  return (
    <Disclosure title="What changed">
      {refreshDiff ? <Section section={refreshSection(refreshDiff)} /> : null}
      {revisionDiff ? <Section section={revisionSection(revisionDiff)} /> : null}
    </Disclosure>
  );
}
