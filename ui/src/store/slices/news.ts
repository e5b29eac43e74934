// News: the market shown, the thumbnails preference and the update request.
import { defineSlice, setter } from '../slice';
import type { NewsActions, NewsFields } from '../state';

export const newsSlice = defineSlice<NewsFields, NewsActions>({
  initial: { newsMarket: 'india', newsThumbnails: true, newsUpdateTick: 0 },
  actions: (tools) => ({
    selectNewsMarket: setter(tools, 'newsMarket'),
    setNewsThumbnails: setter(tools, 'newsThumbnails'),
    requestNewsUpdate: () => tools.put({ newsUpdateTick: tools.get().newsUpdateTick + 1 }),
  }),
});
