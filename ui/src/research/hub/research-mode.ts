// The research tab's type, kept in the store.
import { appStore, useAppStore } from '../../store/app-store';
import type { ResearchMode } from '../../store/state';

export type ResearchType = ResearchMode;

export function useResearchMode(): [ResearchType, (mode: ResearchType) => void] {
  const mode = useAppStore((state) => state.researchMode);
  return [mode, (next) => appStore.getState().setResearchMode(next)];
}
