// One IPO run controller per offering workspace, wired to the page's store
// and the query cache.
import { useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useEffect, useState, useSyncExternalStore } from 'react';
import { operations } from '../../ops/operations';
import { appStore } from '../../store/app-store';
import { IpoRunController, type IpoRunState } from './ipo-run-controller';
import { normaliseIpoState, type IpoState } from './offering-state';

export const ipoStateKey = (offeringId: string) => ['ipo', 'state', offeringId] as const;

export async function readIpoState(queryClient: QueryClient, offeringId: string): Promise<IpoState> {
  const answer = await queryClient.fetchQuery({
    queryKey: ipoStateKey(offeringId),
    queryFn: () => operations.ipoState(offeringId),
    staleTime: 0,
  });
  return normaliseIpoState(answer);
}

export function useIpoRun(offeringId: string, name: () => string | null): [IpoRunController, IpoRunState] {
  const queryClient = useQueryClient();
  const [controller] = useState(
    () =>
      new IpoRunController({
        store: appStore,
        offeringId,
        name,
        readState: () => readIpoState(queryClient, offeringId),
        open: async (query) => (await operations.openIPO(query)) as { ok?: boolean | null; detail?: string | null },
        send: (message, signal) => operations.chat(message, { sessionId: 'default', signal }),
        markStale: () => void queryClient.invalidateQueries({ queryKey: ipoStateKey(offeringId) }),
      }),
  );
  useEffect(() => controller.attach(), [controller]);
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  return [controller, state];
}
