// The composer: the chat and busy notices, the growing message field, the
// context meter, Clear, the transcript actions menu, Send or Stop, and the
// footnotes.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { appStore, useAppStore } from '../store/app-store';
import { Button } from '../ui/Button';
import { isComposing } from '../ui/composition';
import { Icon } from '../ui/Icon';
import { ChatMenu, pointOf, type MenuPoint } from './ChatMenu';
import { useChatNotice } from './chat-notice';
import type { Meter } from './context-meter';
import { BUSY_NOTICE } from './texts';

export interface ComposerProps {
  running: boolean;
  busy: boolean;
  hasTurns: boolean;
  meter: Meter | null;
  onSend: () => void;
  onStop: () => void;
  onDismissBusy: () => void;
  onCopyConversation: () => void;
  onClearHistory: () => void;
}

const MAX_FIELD_HEIGHT = 220;

// The focus requests already answered; a composer mounted after a request
// (a new chat, then focus) still answers it.
let answeredFocusToken = appStore.getState().composerFocusToken;

export function Composer({ running, busy, hasTurns, meter, onSend, onStop, onDismissBusy, onCopyConversation, onClearHistory }: ComposerProps) {
  const draft = useAppStore((state) => state.chatDraft);
  const focusToken = useAppStore((state) => state.composerFocusToken);
  const notice = useChatNotice();
  const field = useRef<HTMLTextAreaElement>(null);
  const [menu, setMenu] = useState<MenuPoint | null>(null);

  useEffect(() => {
    if (focusToken <= answeredFocusToken) return;
    answeredFocusToken = focusToken;
    field.current?.focus();
  }, [focusToken]);

  useLayoutEffect(() => {
    const element = field.current;
    if (!element) return;
    element.style.height = 'auto';
    element.style.height = `${Math.min(element.scrollHeight, MAX_FIELD_HEIGHT)}px`;
  }, [draft]);

  return (
    <div className="chat-composer">
      {notice ? (
        <div className="chat-notice" role="status">
          <Icon name="triangle-alert" size={13} />
          <span>{notice}</span>
        </div>
      ) : null}
      {busy ? (
        <div className="chat-notice" role="status">
          <Icon name="hourglass" size={13} />
          <span>{BUSY_NOTICE}</span>
          <Button size="small" variant="quiet" onClick={onDismissBusy}>
            Dismiss
          </Button>
        </div>
      ) : null}
      <div className="chat-field">
        <textarea
          ref={field}
          rows={1}
          value={draft}
          placeholder="Ask about your holdings, allocation or risk"
          aria-label="Message Corva"
          onChange={(event) => appStore.getState().setChatDraft(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Enter' || event.shiftKey || isComposing(event.nativeEvent)) return;
            event.preventDefault();
            if (!running) onSend();
          }}
        />
      </div>
      <div className="chat-composer-bar">
        {meter ? (
          <div
            className={`chat-meter chat-meter-${meter.tone}`}
            role="meter"
            aria-label="Context budget"
            aria-valuemin={0}
            aria-valuemax={meter.budget}
            aria-valuenow={Math.min(meter.total, meter.budget)}
            aria-valuetext={meter.description}
            title={meter.description}
          >
            <span className="chat-meter-track" aria-hidden="true">
              <span className="chat-meter-fill" style={{ width: `${meter.fill * 100}%` }} />
            </span>
            <span className="chat-meter-label">{meter.label}</span>
            {meter.flag ? <span className="chat-meter-flag">{meter.flag}</span> : null}
          </div>
        ) : null}
        <span className="chat-composer-spacer" />
        {draft !== '' ? (
          <Button size="small" variant="quiet" aria-label="Clear the message" onClick={() => appStore.getState().setChatDraft('')}>
            Clear
          </Button>
        ) : null}
        <button
          type="button"
          className="icon-btn"
          title="Transcript actions — copy the conversation, or delete the durable history"
          aria-label="Transcript actions"
          aria-haspopup="menu"
          onClick={(event) => setMenu(pointOf(event.currentTarget))}
        >
          <Icon name="history" size={13} />
        </button>
        {running ? (
          <Button size="small" icon="square" onClick={onStop}>
            Stop
          </Button>
        ) : (
          <>
            <Button size="small" variant="primary" icon="send" title="Send — Enter" aria-label="Send message" disabled={draft.trim() === ''} onClick={onSend}>
              Send
            </Button>
            <kbd className="shortcut-hint" aria-hidden="true">
              Enter
            </kbd>
          </>
        )}
      </div>
      <div className="chat-footnotes">
        <span>AI output is research and assessment, not advice. Corvane never places an order.</span>
        <span>/clear starts a new session</span>
      </div>
      <ChatMenu
        label="Transcript actions"
        point={menu}
        onClose={() => setMenu(null)}
        items={[
          { label: 'Copy conversation', onSelect: onCopyConversation, disabled: !hasTurns },
          { label: 'Clear history…', onSelect: onClearHistory },
        ]}
      />
    </div>
  );
}
