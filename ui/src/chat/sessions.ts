// The chat session list: one shared query, newest first, and the labels a
// row shows.
import { useQuery, type QueryClient } from '@tanstack/react-query';
import { formatRelativeAge } from '../format/time';
import { engineOps } from '../ops/engine-ops';
import type { ChatSessionSummary } from '../ops/schemas/engine';
import { CHAT_SESSIONS_KEY } from '../queries/keys';
import { useAppStore } from '../store/app-store';

export const SESSIONS_FRESH_MS = 15_000;
export const NEW_CHAT_TITLE = 'New chat';

export function sortedSessions(sessions: readonly ChatSessionSummary[]): ChatSessionSummary[] {
  return sessions.slice().sort((a, b) => b.updated_ts - a.updated_ts);
}

export function sessionTitle(session: Pick<ChatSessionSummary, 'title'>): string {
  return session.title.trim() || NEW_CHAT_TITLE;
}

/** The header's title: a new chat, the open session's title, or "Chat" when the list does not hold it. */
export function openTitle(openId: string | null, sessions: readonly ChatSessionSummary[] | undefined): string {
  if (openId === null) return NEW_CHAT_TITLE;
  const session = sessions?.find((candidate) => candidate.id === openId);
  return session ? sessionTitle(session) : 'Chat';
}

/** Case-insensitive match on the title as shown or the preview. */
export function filterSessions(sessions: readonly ChatSessionSummary[], query: string): ChatSessionSummary[] {
  const needle = query.trim().toLowerCase();
  if (needle === '') return sessions.slice();
  return sessions.filter((session) => sessionTitle(session).toLowerCase().includes(needle) || session.preview.toLowerCase().includes(needle));
}

export function sessionAge(updated: number, nowMs: number = Date.now()): string | null {
  return updated > 0 ? formatRelativeAge(updated, nowMs) : null;
}

export function useChatSessions() {
  const connected = useAppStore((state) => state.conn === 'connected');
  return useQuery({
    queryKey: CHAT_SESSIONS_KEY,
    queryFn: ({ signal }) => engineOps.chatSessions(signal),
    enabled: connected,
    staleTime: SESSIONS_FRESH_MS,
    select: (answer) => sortedSessions(answer.sessions),
  });
}

export function refreshSessions(client: QueryClient): void {
  void client.invalidateQueries({ queryKey: CHAT_SESSIONS_KEY });
}
