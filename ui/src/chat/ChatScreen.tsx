// The chat tab: the side column with "New chat" and the recents, and the
// main column with the header (title, switcher, "New") over the chat view.
// Rename and delete sheets serve both lists.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { errorText } from '../bridge/error-text';
import { engineOps } from '../ops/engine-ops';
import type { ChatSessionSummary } from '../ops/schemas/engine';
import { shortcutLabel } from '../platform';
import { appStore, useAppStore } from '../store/app-store';
import { Icon } from '../ui/Icon';
import { SideColumnLayout } from '../ui/layout';
import { Popover } from '../ui/Popover';
import { setChatNotice } from './chat-notice';
import { ConfirmSheet, DELETE_SHEET, RenameSheet } from './ChatSheets';
import { ChatView } from './ChatView';
import { Recents } from './Recents';
import { openTitle, refreshSessions, useChatSessions } from './sessions';
import '../ui/key-hint.css';
import './chat.css';

const NEW_CHAT_KEYS = shortcutLabel('⌘N');
export const NEW_CHAT_HELP = `Start a new chat (${NEW_CHAT_KEYS}). Portfolio facts stay.`;
export const NEW_CHAT_SWITCHER_HELP = `Start a new chat (${NEW_CHAT_KEYS})`;

function startNewChat(): void {
  const store = appStore.getState();
  store.setShowChatSwitcher(false);
  store.newChat();
  store.focusComposer();
}

function openSession(id: string): void {
  const store = appStore.getState();
  store.setShowChatSwitcher(false);
  store.openChatSession(id);
}

interface SheetsState {
  rename: ChatSessionSummary | null;
  remove: ChatSessionSummary | null;
}

function useSessionSheets() {
  const client = useQueryClient();
  const [sheets, setSheets] = useState<SheetsState>({ rename: null, remove: null });
  const rename = async (session: ChatSessionSummary, title: string) => {
    try {
      await engineOps.renameChatSession(session.id, title);
    } catch (error) {
      setChatNotice(errorText(error));
    }
    refreshSessions(client);
  };
  const remove = async (session: ChatSessionSummary) => {
    try {
      await engineOps.deleteChatSession(session.id);
      const store = appStore.getState();
      store.forgetChatDraft(session.id);
      if (store.chatSessionId === session.id) startNewChat();
    } catch (error) {
      setChatNotice(errorText(error));
    }
    refreshSessions(client);
  };
  const element = (
    <>
      <RenameSheet
        open={sheets.rename !== null}
        initial={sheets.rename ? sheets.rename.title.trim() : ''}
        onClose={() => setSheets((s) => ({ ...s, rename: null }))}
        onRename={(title) => {
          if (sheets.rename) void rename(sheets.rename, title);
        }}
      />
      <ConfirmSheet
        open={sheets.remove !== null}
        title={DELETE_SHEET.title}
        text={DELETE_SHEET.text}
        action={DELETE_SHEET.action}
        onClose={() => setSheets((s) => ({ ...s, remove: null }))}
        onConfirm={() => {
          if (sheets.remove) void remove(sheets.remove);
        }}
      />
    </>
  );
  return {
    element,
    askRename: (session: ChatSessionSummary) => setSheets({ rename: session, remove: null }),
    askDelete: (session: ChatSessionSummary) => setSheets({ rename: null, remove: session }),
  };
}

function KeyHint({ keys }: { keys: string }) {
  return (
    <kbd className="shortcut-hint" aria-hidden="true">
      {keys}
    </kbd>
  );
}

/** `footer` closes the side column: the shell puts the account footer there. */
export function ChatScreen({ active, footer }: { active: boolean; footer?: ReactNode }) {
  const sessions = useChatSessions();
  const openId = useAppStore((state) => state.chatSessionId);
  const epoch = useAppStore((state) => state.chatEpoch);
  const sideHidden = useAppStore((state) => state.hiddenSideColumns.includes('chat'));
  const switcherOpen = useAppStore((state) => state.showChatSwitcher);
  const selection = useAppStore((state) => state.selection);
  const sheets = useSessionSheets();
  const switcherAnchor = useRef<HTMLDivElement>(null);
  const title = openTitle(openId, sessions.data);
  const list = (
    <Recents
      sessions={sessions.data}
      loading={sessions.isPending && sessions.fetchStatus !== 'idle'}
      openId={openId}
      onOpen={openSession}
      onRename={sheets.askRename}
      onDelete={sheets.askDelete}
    />
  );

  useEffect(() => {
    if (selection !== 'chat' && appStore.getState().showChatSwitcher) appStore.getState().setShowChatSwitcher(false);
  }, [selection]);

  const side = (
    <div className="chat-side">
      <button type="button" className="chat-new" title={NEW_CHAT_HELP} onClick={startNewChat}>
        <Icon name="square-pen" size={14} />
        <span>New chat</span>
        <KeyHint keys={NEW_CHAT_KEYS} />
      </button>
      <div className="chat-side-list">{list}</div>
      {footer}
    </div>
  );

  const main = (
    <main className="chat-main" aria-label="Chat">
      <header className="chat-header">
        <div ref={switcherAnchor} className="chat-title-anchor">
          <h1 className="chat-title">
            <button
              type="button"
              className="chat-title-button"
              title="Switch chats"
              aria-label={`Chat: ${title}`}
              aria-haspopup="dialog"
              aria-expanded={switcherOpen}
              onClick={() => appStore.getState().setShowChatSwitcher(!switcherOpen)}
            >
              <Icon name="messages-square" size={14} />
              <span className="chat-title-text">{title}</span>
              <Icon name="chevron-down" size={12} />
            </button>
          </h1>
        </div>
        {sideHidden ? (
          <button type="button" className="chat-new chat-new-compact" title={NEW_CHAT_HELP} aria-label="New chat" onClick={startNewChat}>
            <Icon name="square-pen" size={13} />
            <span>New</span>
          </button>
        ) : null}
      </header>
      <ChatView key={epoch} active={active} />
      <Popover open={switcherOpen && active} onClose={() => appStore.getState().setShowChatSwitcher(false)} label="Chats" anchor={switcherAnchor} placement="below-start">
        <div className="chat-switcher">
          <div className="chat-switcher-head">
            <h2 className="chat-switcher-title">Chats</h2>
            <span className="chat-switcher-count" aria-label={`${sessions.data?.length ?? 0} chats`}>
              {sessions.data?.length ?? 0}
            </span>
          </div>
          {list}
          <button type="button" className="chat-new" title={NEW_CHAT_SWITCHER_HELP} onClick={startNewChat}>
            <Icon name="square-pen" size={14} />
            <span>New chat</span>
            <KeyHint keys={NEW_CHAT_KEYS} />
          </button>
        </div>
      </Popover>
      {sheets.element}
    </main>
  );

  return <SideColumnLayout tab="chat" width={272} label="Chats" side={side} main={main} />;
}

