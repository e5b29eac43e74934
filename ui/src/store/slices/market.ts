// Market moves: the run in progress, its outcome, and the tab's "new" badge.
import { defineSlice, setter } from '../slice';
import type { MarketActions, MarketFields } from '../state';

export const marketSlice = defineSlice<MarketFields, MarketActions>({
  initial: { marketRun: null, marketOutcome: null, marketNew: false },
  signedOut: () => ({ marketRun: null, marketOutcome: null, marketNew: false }),
  actions: (tools) => ({
    setMarketRun: setter(tools, 'marketRun'),
    setMarketOutcome: setter(tools, 'marketOutcome'),
    setMarketNew: (value) => {
      // The badge means "not seen yet": the tab on screen is seen.
      if (value && tools.get().selection === 'market') return;
      tools.put({ marketNew: value });
    },
  }),
});
