// What other screens use of the chat: the notice line, the clear request,
// and the prefixes of the prompts research runs send through chat.
export { chatNotice, setChatNotice, subscribeChatNotice, useChatNotice } from './chat-notice';
export { registerChatClearHandler, requestChatClear, type ClearHandler } from './clear-handler';
export { CHAT_CLEAR_REFUSED } from './texts';
export { filterTranscript, IPO_TRANSCRIPT_PREFIX, RESEARCH_TRANSCRIPT_PREFIX, TRANSCRIPT_PREFIXES } from './transcript';
