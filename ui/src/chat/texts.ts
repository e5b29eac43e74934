// The chat screen's own sentences.
export const NOTICE_OFFLINE_SEND = 'The engine is unavailable. Your message is saved here; send it when the engine reconnects.';
export const NOTICE_TURN_RUNNING = 'Wait for the current reply or stop it before sending another message.';
export const NOTICE_CLEARING = 'History is being cleared. Your new message is saved here; send it when clearing finishes.';
export const BUSY_NOTICE = 'The core is still finishing the previous request — retry in a moment.';
export const NOTICE_OFFLINE_CLEAR = 'The engine is unavailable. Your chat has been kept.';
export const NOTICE_CLEAR_BUSY = 'Wait for the current chat operation to finish before clearing history.';
export const COPY_TOO_LONG = 'Copy took too long. Try again when the core is ready.';
export const CHAT_CLEAR_REFUSED = 'Chat is busy or offline. Open Chat and try again after the current turn finishes.';
export const ASSISTANT_REPLIED = 'Assistant replied.';
export const STOPPED = 'Stopped';
export const CLEAR_COMMAND = '/clear';
