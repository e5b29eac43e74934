// The slot through which other screens clear the open chat's history: the
// chat view puts its clear routine here while it is mounted.
import { CHAT_CLEAR_REFUSED } from './texts';

export type ClearHandler = () => Promise<boolean>;

let handler: ClearHandler | null = null;

/** Fills the slot; the returned function empties it only if it still holds this routine. */
export function registerChatClearHandler(routine: ClearHandler): () => void {
  handler = routine;
  return () => {
    if (handler === routine) handler = null;
  };
}

/** Clears the open chat's history; fails when no chat view is there or it refused. */
export async function requestChatClear(): Promise<void> {
  const routine = handler;
  if (!routine || !(await routine())) throw new Error(CHAT_CLEAR_REFUSED);
}
