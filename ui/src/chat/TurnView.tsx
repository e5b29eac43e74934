// One turn of the transcript: the user's plain bubble, a rendered reply, a
// system line or an error alert, with Copy, Ask again, the clock, and the
// "Message actions" menu on right-click.
import { memo, useState, type MouseEvent } from 'react';
import { istClockLabel } from '../format/time';
import { MarkdownText } from '../markdown/MarkdownText';
import { Button } from '../ui/Button';
import { Icon } from '../ui/Icon';
import { useCopied } from '../ui/useCopied';
import { useUnavailable } from '../ui/useUnavailable';
import { ChatMenu, pointOf, type MenuPoint } from './ChatMenu';
import type { Turn } from './transcript';

export interface TurnViewProps {
  turn: Turn;
  question: string | null;
  /** A turn may be sent (Ask again, Retry) only while nothing runs and the core is connected. */
  canSend: boolean;
  nowMs: number;
  onAskAgain: (question: string) => void;
  onRetry: (turn: Turn) => void;
}

function TurnBody({ turn, canSend, onRetry }: Pick<TurnViewProps, 'turn' | 'canSend' | 'onRetry'>) {
  switch (turn.role) {
    case 'user':
      return <div className="chat-bubble">{turn.content}</div>;
    case 'assistant':
      return (
        <div className="chat-reply">
          <MarkdownText source={turn.content} />
        </div>
      );
    case 'system':
      return (
        <div className="chat-system">
          <Icon name="zap" size={12} />
          <span>{turn.content}</span>
        </div>
      );
    case 'error':
      return (
        <div className="chat-error" role="alert">
          <Icon name="triangle-alert" size={13} />
          <span className="chat-error-text">{turn.content}</span>
          {turn.prompt !== undefined ? (
            <Button size="small" icon="rotate-cw" disabled={!canSend} onClick={() => onRetry(turn)}>
              Retry
            </Button>
          ) : null}
        </div>
      );
  }
}

export const TurnView = memo(function TurnView({ turn, question, canSend, nowMs, onAskAgain, onRetry }: TurnViewProps) {
  const [copied, copy] = useCopied();
  const [menu, setMenu] = useState<MenuPoint | null>(null);
  const askable = turn.role === 'assistant' && question !== null;
  // Ask again starts a run, which takes canSend away while the button holds the focus.
  const askAgain = useUnavailable(!canSend, false, { onClick: () => question !== null && onAskAgain(question) });
  const clock = istClockLabel(turn.ts, nowMs);
  const openMenu = (event: MouseEvent<HTMLDivElement>) => {
    if (window.getSelection?.()?.toString()) return;
    event.preventDefault();
    const keyboard = event.clientX === 0 && event.clientY === 0;
    setMenu(keyboard ? pointOf(event.currentTarget) : { x: event.clientX, y: event.clientY });
  };
  return (
    <div className={`chat-turn chat-turn-${turn.role}`} onContextMenu={openMenu}>
      <TurnBody turn={turn} canSend={canSend} onRetry={onRetry} />
      <div className="chat-turn-actions">
        <button type="button" className="chat-turn-action" onClick={() => copy(turn.content)}>
          <Icon name={copied ? 'check' : 'copy'} size={12} />
          {copied ? 'Copied' : 'Copy'}
        </button>
        {askable ? (
          <button type="button" className="chat-turn-action" {...askAgain}>
            <Icon name="rotate-ccw" size={12} />
            Ask again
          </button>
        ) : null}
        <span className="chat-turn-clock" title={`Sent ${clock}`}>
          {clock}
        </span>
      </div>
      <ChatMenu
        label="Message actions"
        point={menu}
        onClose={() => setMenu(null)}
        items={[
          { label: 'Copy message', onSelect: () => copy(turn.content) },
          ...(askable && canSend ? [{ label: 'Ask again', onSelect: () => onAskAgain(question) }] : []),
        ]}
      />
    </div>
  );
});
