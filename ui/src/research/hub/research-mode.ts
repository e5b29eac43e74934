// The research type. "stocks" and "ipos" live in the store; "system" is
// shown on top of them until the store's type is chosen again or a subject
// is opened.
import { useEffect, useRef, useState } from 'react';
import { appStore, useAppStore } from '../../store/app-store';

export type ResearchType = 'stocks' | 'ipos' | 'system';

export function useResearchMode(): [ResearchType, (mode: ResearchType) => void] {
  const stored = useAppStore((state) => state.researchMode);
  const openSubject = useAppStore((state) => state.researchOpenSubject);
  const openOffering = useAppStore((state) => state.ipoOpenOfferingID);
  const [system, setSystem] = useState(false);
  const seen = useRef({ stored, openSubject, openOffering });
  useEffect(() => {
    const before = seen.current;
    if (before.stored !== stored || before.openSubject !== openSubject || before.openOffering !== openOffering) setSystem(false);
    seen.current = { stored, openSubject, openOffering };
  }, [stored, openSubject, openOffering]);
  const choose = (mode: ResearchType) => {
    if (mode === 'system') {
      setSystem(true);
      return;
    }
    setSystem(false);
    appStore.getState().setResearchMode(mode);
  };
  return [system ? 'system' : stored, choose];
}
