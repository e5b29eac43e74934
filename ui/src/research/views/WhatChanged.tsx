// "What changed" between revisions or refreshes; its tables arrive with the
// dossier verdict views.
import type { RefreshDiff, RevisionDiff } from '../../ops/schemas/research';
import { Disclosure } from '../../ui/Disclosure';

export interface WhatChangedProps {
  revisionDiff: RevisionDiff | null | undefined;
  refreshDiff: RefreshDiff | null | undefined;
}

export function WhatChanged({ revisionDiff, refreshDiff }: WhatChangedProps) {
  const changes = (revisionDiff?.verdict_diff.length ?? 0) + (refreshDiff?.verdict_diff.length ?? 0);
  return (
    <Disclosure title="What changed">
      <p className="panel-subtitle">{`${changes} verdict change${changes === 1 ? '' : 's'}`}</p>
    </Disclosure>
  );
}
