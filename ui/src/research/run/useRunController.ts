// One run controller per dossier workspace, wired to the page's store, the
// query cache and the status popover's failure note.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useState, useSyncExternalStore } from 'react';
import { researchOps } from '../../ops/research-ops';
import type { ResearchSubjectAnswer } from '../../ops/schemas/research';
import { setFailureNote } from '../../shared/status/failure-note';
import { appStore } from '../../store/app-store';
import { readDossierFresh, RESEARCH_INPUTS_KEY, researchSubjectKey } from '../queries';
import { ResearchRunController, type RunState } from './run-controller';

export function useRunController(subject: string): [ResearchRunController, RunState] {
  const queryClient = useQueryClient();
  const [controller] = useState(
    () =>
      new ResearchRunController({
        store: appStore,
        subject,
        advance: (name, dossierId, signal) => researchOps.advanceResearch(name, { dossierId, signal }),
        readCursor: (name) => researchOps.researchCursor(name),
        readDossier: (name) => readDossierFresh(queryClient, name),
        cachedDossierId: () => queryClient.getQueryData<ResearchSubjectAnswer>(researchSubjectKey(subject))?.dossier?.id,
        reloadDossier: () => void queryClient.invalidateQueries({ queryKey: researchSubjectKey(subject) }),
        reloadInputs: () => void queryClient.invalidateQueries({ queryKey: RESEARCH_INPUTS_KEY }),
        publishFailure: setFailureNote,
      }),
  );
  useEffect(() => controller.attach(), [controller]);
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  return [controller, state];
}
