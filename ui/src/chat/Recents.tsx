// The recents list: search, loading lines, empty texts, and one row per
// session with its title, preview and age. A row opens its session; its
// context menu (right-click, the menu key or "…") renames or deletes it.
import { useRef, useState, type MouseEvent } from 'react';
import type { ChatSessionSummary } from '../ops/schemas/engine';
import { Icon } from '../ui/Icon';
import { Skeleton } from '../ui/placeholders';
import { SearchField } from '../ui/SearchField';
import { SlidingHighlight } from '../ui/SlidingHighlight';
import { ChatMenu, pointOf, type MenuPoint } from './ChatMenu';
import { filterSessions, sessionAge, sessionTitle } from './sessions';

export interface RecentsProps {
  sessions: readonly ChatSessionSummary[] | undefined;
  loading: boolean;
  openId: string | null;
  onOpen: (id: string) => void;
  onRename: (session: ChatSessionSummary) => void;
  onDelete: (session: ChatSessionSummary) => void;
}

export function Recents({ sessions, loading, openId, onOpen, onRename, onDelete }: RecentsProps) {
  const [query, setQuery] = useState('');
  const [menu, setMenu] = useState<{ session: ChatSessionSummary; point: MenuPoint } | null>(null);
  const list = useRef<HTMLUListElement>(null);
  const shown = sessions ? filterSessions(sessions, query) : [];
  const openMenu = (session: ChatSessionSummary, event: MouseEvent<HTMLElement>) => {
    event.preventDefault();
    const keyboard = event.clientX === 0 && event.clientY === 0;
    setMenu({ session, point: keyboard ? pointOf(event.currentTarget) : { x: event.clientX, y: event.clientY } });
  };
  let body;
  if (loading && !sessions) {
    body = (
      <div className="chat-recents-loading" role="status" aria-label="Loading chats">
        {[0, 1, 2, 3].map((line) => (
          <Skeleton key={line} height={34} />
        ))}
      </div>
    );
  } else if (!sessions || sessions.length === 0) {
    body = <p className="chat-recents-empty">No previous chats. Your first message starts one.</p>;
  } else if (shown.length === 0) {
    body = <p className="chat-recents-empty">{`No chat matches “${query}”`}</p>;
  } else {
    body = (
      <ul className="chat-recents-list" aria-label="Recent chats" ref={list}>
        {openId !== null && shown.some((session) => session.id === openId) ? <SlidingHighlight container={list} value={openId} /> : null}
        {shown.map((session) => {
          const title = sessionTitle(session);
          const preview = session.preview.trim();
          const age = sessionAge(session.updated_ts);
          return (
            <li key={session.id} className="chat-recent" data-pill-key={session.id}>
              <button
                type="button"
                className="chat-recent-open"
                aria-current={session.id === openId ? 'true' : undefined}
                onClick={() => onOpen(session.id)}
                onContextMenu={(event) => openMenu(session, event)}
              >
                <span className="chat-recent-title">{title}</span>
                {preview !== '' ? <span className="chat-recent-preview">{preview}</span> : null}
                {age !== null ? <span className="chat-recent-age">{age}</span> : null}
              </button>
              <button
                type="button"
                className="icon-btn chat-recent-more"
                title="Rename or delete"
                aria-label={`Chat actions for ${title}`}
                aria-haspopup="menu"
                onClick={(event) => setMenu({ session, point: pointOf(event.currentTarget) })}
              >
                <Icon name="ellipsis" size={13} />
              </button>
            </li>
          );
        })}
      </ul>
    );
  }
  return (
    <div className="chat-recents">
      <SearchField value={query} onChange={setQuery} label="Search chats" placeholder="Search chats" />
      {body}
      <ChatMenu
        label="Chat actions"
        point={menu?.point ?? null}
        onClose={() => setMenu(null)}
        items={
          menu
            ? [
                { label: 'Rename…', onSelect: () => onRename(menu.session) },
                { label: 'Delete…', onSelect: () => onDelete(menu.session) },
              ]
            : []
        }
      />
    </div>
  );
}
