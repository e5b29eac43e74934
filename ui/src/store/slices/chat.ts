// Chat: the open conversation, its draft and every other conversation's
// draft, the switcher, the thinking indicator and the voice panel.
import { defineSlice, setter } from '../slice';
import { shown, withChatShown } from './navigation';
import type { AppFields, ChatActions, ChatFields } from '../state';

/** Every draft, with the open conversation's saved under its id ('' for a new one). */
function draftsWithCurrentSaved(state: AppFields): Record<string, string> {
  return { ...state.chatDrafts, [state.chatSessionId ?? '']: state.chatDraft };
}

export const chatSlice = defineSlice<ChatFields, ChatActions>({
  initial: {
    chatDraft: '',
    chatSessionId: null,
    chatEpoch: 0,
    chatDrafts: {},
    showChatSwitcher: false,
    chatThinking: false,
    voiceOpen: false,
  },
  signedOut: (state) => ({
    chatDraft: '',
    chatSessionId: null,
    chatEpoch: state.chatEpoch + 1,
    chatDrafts: {},
    showChatSwitcher: false,
    chatThinking: false,
    voiceOpen: false,
  }),
  actions: (tools) => {
    const { put, get } = tools;
    return {
      setChatDraft: setter(tools, 'chatDraft'),
      setShowChatSwitcher: setter(tools, 'showChatSwitcher'),
      setChatThinking: setter(tools, 'chatThinking'),
      setVoiceOpen: setter(tools, 'voiceOpen'),
      askAbout: (subject) => {
        const trimmed = subject.trim();
        if (trimmed === '') return;
        put(withChatShown(get(), { chatDraft: `Research ${trimmed} against my current holdings.` }));
      },
      newChat: () => {
        const state = get();
        const chatDrafts = draftsWithCurrentSaved(state);
        put({
          ...shown(state, 'chat'),
          chatDrafts,
          chatSessionId: null,
          chatDraft: chatDrafts[''] ?? '',
          chatEpoch: state.chatEpoch + 1,
        });
      },
      openChatSession: (id) => {
        const state = get();
        if (id === '' || id === state.chatSessionId) {
          put(shown(state, 'chat'));
          return;
        }
        const chatDrafts = draftsWithCurrentSaved(state);
        put({
          ...shown(state, 'chat'),
          chatDrafts,
          chatSessionId: id,
          chatDraft: chatDrafts[id] ?? '',
          chatEpoch: state.chatEpoch + 1,
        });
      },
      adoptChatSession: (id) => {
        const rest = { ...get().chatDrafts };
        delete rest[''];
        put({ chatSessionId: id, chatDrafts: rest });
      },
      forgetChatDraft: (id) => {
        const rest = { ...get().chatDrafts };
        delete rest[id];
        put({ chatDrafts: rest });
      },
    };
  },
});
