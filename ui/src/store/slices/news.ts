// News: the market shown, the thumbnails preference and the update request.
import type { NewsMarket } from '../surfaces';
import { defineSlice, setter } from '../slice';

export interface NewsFields {
  newsMarket: NewsMarket;
  newsThumbnails: boolean;
  newsUpdateTick: number;
}

export interface NewsActions {
  selectNewsMarket(market: NewsMarket): void;
  setNewsThumbnails(value: boolean): void;
  requestNewsUpdate(): void;
}

export const newsSlice = defineSlice<NewsFields, NewsActions>({
  initial: { newsMarket: 'india', newsThumbnails: true, newsUpdateTick: 0 },
  actions: (tools) => ({
    selectNewsMarket: setter(tools, 'newsMarket'),
    setNewsThumbnails: setter(tools, 'newsThumbnails'),
    requestNewsUpdate: () => tools.put({ newsUpdateTick: tools.get().newsUpdateTick + 1 }),
  }),
});
