// The research tab: the research type, the side column of the type, and the
// main area with one kept-alive workspace slot per subject that is open or
// running, so that a running dossier goes on while another one is shown.
import { useState } from 'react';
import { useAppStore } from '../../store/app-store';
import { ColumnScroll, SideColumnLayout } from '../../ui/layout';
import { EmptySurface } from '../../ui/placeholders';
import { SegmentedControl } from '../../ui/SegmentedControl';
import { Banner } from '../../ui/surfaces';
import { SystemAuditView } from '../audit/SystemAuditView';
import { IpoSide } from '../ipo/IpoSide';
import { IpoWorkspace } from '../ipo/IpoWorkspace';
import { DossierList } from '../list/DossierList';
import { NewResearchPicker } from '../picker/NewResearchPicker';
import { DossierWorkspace } from '../workspace/DossierWorkspace';
import { useResearchMode, type ResearchType } from './research-mode';
import { usePendingNavigation } from './usePendingNavigation';
import './research.css';

export const RESEARCH_TYPES: readonly { value: ResearchType; label: string }[] = [
  { value: 'stocks', label: 'Stocks' },
  { value: 'ipos', label: 'IPOs' },
  { value: 'system', label: 'System audit' },
];

export const OFFLINE_TEXT = 'Engine offline. Saved dossiers stay readable; runs resume when it reconnects.';

/** The subjects that keep a slot: the open one and the running one, each once. */
export function aliveSlots(open: string | null, running: string | null): string[] {
  const slots: string[] = [];
  for (const subject of [open, running]) if (subject !== null && subject !== '' && !slots.includes(subject)) slots.push(subject);
  return slots;
}

export default function ResearchHubView({ active }: { active: boolean }) {
  const [mode, setMode] = useResearchMode();
  const connected = useAppStore((state) => state.conn === 'connected');
  const openSubject = useAppStore((state) => state.researchOpenSubject);
  const openOffering = useAppStore((state) => state.ipoOpenOfferingID);
  const run = useAppStore((state) => state.activeRun);
  const [picker, setPicker] = useState(false);
  usePendingNavigation(active);

  const stockSlots = aliveSlots(openSubject, run?.kind === 'stock' ? run.subject : null);
  const ipoSlots = aliveSlots(openOffering, run?.kind === 'ipo' ? run.subject : null);

  const side =
    mode === 'stocks' ? (
      <DossierList active={active && mode === 'stocks'} onNewResearch={() => setPicker(true)} />
    ) : (
      <IpoSide active={active && mode === 'ipos'} />
    );

  return (
    <SideColumnLayout
      tab="research"
      width={372}
      label="Research list"
      sideAllowed={mode !== 'system'}
      side={side}
      main={
        <main className="research-hub" aria-label="Research">
          <header className="research-hub-head">
            <h1 className="research-hub-title">Research</h1>
            <SegmentedControl label="Research type" options={RESEARCH_TYPES} value={mode} onChange={setMode} />
          </header>
          <hr className="research-hub-rule" />
          {!connected ? <Banner tone="warn">{OFFLINE_TEXT}</Banner> : null}
          <div className="research-hub-body">
            {stockSlots.map((subject) => {
              const shown = mode === 'stocks' && subject === openSubject;
              return (
                <div key={`dossier:${subject}`} className="research-slot" hidden={!shown}>
                  <ColumnScroll id={`dossier:${subject}`} active={active && shown}>
                    <DossierWorkspace subject={subject} active={active && shown} />
                  </ColumnScroll>
                </div>
              );
            })}
            {ipoSlots.map((offering) => {
              const shown = mode === 'ipos' && offering === openOffering;
              return (
                <div key={`ipo:${offering}`} className="research-slot" hidden={!shown}>
                  <ColumnScroll id={`ipo:${offering}`} active={active && shown}>
                    <IpoWorkspace offeringId={offering} active={active && shown} />
                  </ColumnScroll>
                </div>
              );
            })}
            {mode === 'stocks' && openSubject === null ? (
              <EmptySurface
                icon="research"
                title="Select a dossier"
                detail="Open one from the list, or start New Research for a listed symbol."
              />
            ) : null}
            {mode === 'ipos' && openOffering === null ? (
              <EmptySurface icon="research" title="Select an IPO" detail="Find an issue or open a saved one from the list." />
            ) : null}
            {mode === 'system' ? (
              <ColumnScroll id="research-system" active={active}>
                <SystemAuditView active={active} />
              </ColumnScroll>
            ) : null}
          </div>
          <NewResearchPicker open={picker} onClose={() => setPicker(false)} />
        </main>
      }
    />
  );
}
