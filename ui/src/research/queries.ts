// The research screens' query-cache keys and their reads.
import type { QueryClient } from '@tanstack/react-query';
import { researchOps } from '../ops/research-ops';
import type { ResearchSubjectAnswer } from '../ops/schemas/research';
import { PROVIDER_CAPABILITY_KEY, RESEARCH_LIST_KEY } from '../queries/keys';

export { PROVIDER_CAPABILITY_KEY, RESEARCH_LIST_KEY };
export const RESEARCH_KEY = ['research'] as const;
export const RESEARCH_INPUTS_KEY = ['research', 'inputs'] as const;
export const researchSubjectKey = (subject: string) => ['research', 'subject', subject] as const;

/** Reads a dossier past the cache and puts the answer into it. */
export function readDossierFresh(queryClient: QueryClient, subject: string): Promise<ResearchSubjectAnswer> {
  return queryClient.fetchQuery({
    queryKey: researchSubjectKey(subject),
    queryFn: ({ signal }) => researchOps.researchSubject(subject, signal),
    staleTime: 0,
  });
}

/** Marks the dossier, the list and the evidence requests stale: what "refresh the workspace" means. */
export function refreshWorkspaceQueries(queryClient: QueryClient, subject: string): void {
  void queryClient.invalidateQueries({ queryKey: researchSubjectKey(subject) });
  void queryClient.invalidateQueries({ queryKey: RESEARCH_LIST_KEY });
  void queryClient.invalidateQueries({ queryKey: RESEARCH_INPUTS_KEY });
}
