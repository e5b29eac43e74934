// The chat screen's own reset: after its history is cleared, or when the
// core no longer knows the open conversation, the view starts over as a new
// chat and keeps what the user was typing.
import { defineSlice } from '../slice';
import type { ChatViewActions, ChatViewFields } from '../state';

export const chatViewSlice = defineSlice<ChatViewFields, ChatViewActions>({
  initial: {},
  actions: ({ put, get }) => ({
    resetChat: (draft) => {
      const state = get();
      const drafts = { ...state.chatDrafts };
      if (state.chatSessionId !== null) delete drafts[state.chatSessionId];
      drafts[''] = draft;
      put({ chatSessionId: null, chatDraft: draft, chatDrafts: drafts, chatEpoch: state.chatEpoch + 1 });
    },
  }),
});
