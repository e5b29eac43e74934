// Research: the one research run allowed at a time (claimed by ticket so a
// late answer of a retired run changes nothing), the open dossier or IPO,
// and which list shows.
import { defineSlice, setter } from '../slice';
import { shown } from './navigation';
import type { ResearchActions, ResearchFields } from '../state';

export const researchSlice = defineSlice<ResearchFields, ResearchActions>({
  initial: {
    activeRun: null,
    runTicket: 0,
    runWaiting: false,
    researchOpenSubject: null,
    ipoOpenOfferingID: null,
    researchMode: 'stocks',
  },
  signedOut: (state) => ({
    activeRun: null,
    runTicket: state.runTicket + 1,
    runWaiting: false,
    researchOpenSubject: null,
    ipoOpenOfferingID: null,
  }),
  actions: (tools) => {
    const { put, get } = tools;
    return {
      claimRun: (kind, subject, label) => {
        const state = get();
        if (state.activeRun) return undefined;
        const ticket = state.runTicket + 1;
        put({ runTicket: ticket, activeRun: { id: ticket, kind, subject, turns: 0, ...(label ? { label } : {}) } });
        return ticket;
      },
      noteRunTurn: (id, turns) => {
        const run = get().activeRun;
        if (run?.id === id) put({ activeRun: { ...run, turns } });
      },
      releaseRun: (id) => {
        if (get().activeRun?.id === id) put({ activeRun: null });
      },
      retireRun: () => put({ activeRun: null, runTicket: get().runTicket + 1 }),
      setRunWaiting: setter(tools, 'runWaiting'),
      openResearchSubject: setter(tools, 'researchOpenSubject'),
      openIPO: setter(tools, 'ipoOpenOfferingID'),
      setResearchMode: setter(tools, 'researchMode'),
      openResearchInRail: (subject) =>
        put({ ...shown(get(), 'research'), researchMode: 'stocks', researchOpenSubject: subject }),
    };
  },
});
