// Market moves: the run in progress, its outcome, and the tab's "new" badge.
import { defineSlice, setter } from '../slice';

export interface MarketRun {
  id: string;
  trigger: string;
}
export interface MarketOutcome {
  id: string;
  status: string;
  detail: string | null;
}

export interface MarketFields {
  marketRun: MarketRun | null;
  marketOutcome: MarketOutcome | null;
  marketNew: boolean;
}

export interface MarketActions {
  setMarketRun(run: MarketRun | null): void;
  setMarketOutcome(outcome: MarketOutcome | null): void;
  setMarketNew(value: boolean): void;
}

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
