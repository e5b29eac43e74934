// The transcript: older-page control, day marks, turns (a window of them
// when there are many), the waiting line, the status line and the session's
// concerns. It keeps its scroll position per session and otherwise follows
// the newest turn.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { formatElapsed } from '../format/time';
import { Button } from '../ui/Button';
import { Skeleton } from '../ui/placeholders';
import type { ChatSnapshot } from './controller';
import { displayRows, type Turn } from './transcript';
import { TurnView } from './TurnView';
import { DEFAULT_VIEWPORT, estimatedHeight, rowWindow, VIRTUAL_ABOVE_ROWS } from './virtual';

// Scroll positions by sign-out generation and session, for this page's life.
const scrollMemory = new Map<string, number>();

export interface TranscriptProps {
  active: boolean;
  snapshot: ChatSnapshot;
  restoring: boolean;
  canSend: boolean;
  headline: string;
  latestConcern: string | null;
  scrollKey: string;
  onAskAgain: (question: string) => void;
  onRetry: (turn: Turn) => void;
  onStop: () => void;
  onLoadOlder: () => void;
}

function useClock(ticking: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!ticking) return undefined;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [ticking]);
  return now;
}

export function ChatTranscript(props: TranscriptProps) {
  const { active, snapshot, restoring, canSend, headline, latestConcern, scrollKey, onAskAgain, onRetry, onStop, onLoadOlder } = props;
  const scroller = useRef<HTMLDivElement>(null);
  const now = useClock(snapshot.thinking);
  // Day marks and clocks are judged when the turns change, so the ticking elapsed clock re-renders no turn.
  const labelNow = useMemo(() => Date.now(), [snapshot.turns]);
  const rows = useMemo(() => displayRows(snapshot.turns, labelNow), [snapshot.turns, labelNow]);
  const lastAssistant = [...snapshot.turns].reverse().find((turn) => turn.role === 'assistant')?.id ?? null;

  // The window of a long transcript.
  const measured = useRef(new Map<string, number>());
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState(DEFAULT_VIEWPORT);
  const [, setMeasureTick] = useState(0);
  const windowed = rows.length > VIRTUAL_ABOVE_ROWS;
  const heights = windowed ? rows.map((row) => measured.current.get(row.turn.id) ?? estimatedHeight(row.turn.content)) : [];
  const span = windowed ? rowWindow(heights, scrollTop, viewport) : { start: 0, end: rows.length, before: 0, after: 0 };

  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element || !windowed) return;
    if (element.clientHeight > 0 && element.clientHeight !== viewport) setViewport(element.clientHeight);
    let changed = false;
    for (const node of element.querySelectorAll<HTMLElement>('[data-row-id]')) {
      const id = node.dataset['rowId'] as string;
      const height = node.offsetHeight;
      const before = measured.current.get(id);
      if (before === height) continue;
      const old = before ?? estimatedHeight(rows.find((row) => row.turn.id === id)?.turn.content ?? '');
      measured.current.set(id, height);
      changed = true;
      // A row above the viewport that changed height moves the text below it; keep that text still.
      if (node.offsetTop + height <= element.scrollTop) element.scrollTop += height - old;
    }
    if (changed) setMeasureTick((tick) => tick + 1);
  });

  // Follow the newest turn, or restore where the reader was.
  const pass = useRef<{ first: boolean; assistantWhenHidden: string | null | undefined }>({ first: true, assistantWhenHidden: undefined });
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!active) {
      if (!pass.current.first) pass.current = { first: true, assistantWhenHidden: lastAssistant };
      return;
    }
    if (!element || !snapshot.loaded || snapshot.loadingOlder) return;
    if (pass.current.first) {
      const remembered = scrollMemory.get(scrollKey);
      const replied = pass.current.assistantWhenHidden !== undefined && pass.current.assistantWhenHidden !== lastAssistant;
      pass.current = { first: false, assistantWhenHidden: undefined };
      if (remembered !== undefined && !replied) {
        element.scrollTop = remembered;
        setScrollTop(remembered);
        return;
      }
    }
    element.scrollTop = element.scrollHeight;
    setScrollTop(element.scrollTop);
  }, [rows.length, snapshot.thinking, snapshot.loaded, snapshot.loadingOlder, active, lastAssistant, scrollKey]);

  // Loading older messages keeps the first visible turn where it was.
  const anchor = useRef<{ id: string | null; top: number; fromBottom: number } | null>(null);
  const loadOlder = () => {
    const element = scroller.current;
    const first = element?.querySelector<HTMLElement>('[data-row-id]');
    if (element) {
      anchor.current = {
        id: first?.dataset['rowId'] ?? null,
        top: first ? first.offsetTop - element.scrollTop : 0,
        fromBottom: element.scrollHeight - element.scrollTop,
      };
    }
    onLoadOlder();
  };
  useEffect(() => {
    if (snapshot.loadingOlder || !anchor.current) return undefined;
    const held = anchor.current;
    anchor.current = null;
    const frame = requestAnimationFrame(() => {
      const element = scroller.current;
      if (!element) return;
      const row = held.id ? element.querySelector<HTMLElement>(`[data-row-id="${CSS.escape(held.id)}"]`) : null;
      element.scrollTop = row ? row.offsetTop - held.top : element.scrollHeight - held.fromBottom;
    });
    return () => cancelAnimationFrame(frame);
  }, [snapshot.loadingOlder]);

  const frame = useRef<number | null>(null);
  const onScroll = () => {
    const element = scroller.current;
    if (!element) return;
    scrollMemory.set(scrollKey, element.scrollTop);
    if (!windowed || frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      setScrollTop(scroller.current?.scrollTop ?? 0);
    });
  };
  useEffect(() => () => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
  }, []);

  const readPrevious = () => {
    const element = scroller.current;
    if (element) element.scrollTop = Math.max(0, span.before - viewport);
  };
  const readNext = () => {
    const element = scroller.current;
    if (!element) return;
    element.scrollTop = span.before + heights.slice(span.start, span.end - 1).reduce((sum, h) => sum + h, 0);
  };

  const shownRows = rows.slice(span.start, span.end);
  return (
    <div className="chat-transcript" ref={scroller} tabIndex={0} role="log" aria-label="Conversation" onScroll={onScroll}>
      <div className="chat-transcript-inner">
        {snapshot.hasOlder && rows.length > 0 ? (
          <div className="chat-older">
            <Button size="small" variant="quiet" busy={snapshot.loadingOlder} onClick={loadOlder}>
              {snapshot.loadingOlder ? 'Loading older messages' : 'Load older messages'}
            </Button>
          </div>
        ) : null}
        {restoring && rows.length === 0 ? (
          <div className="chat-restoring" role="status" aria-label="Restoring the conversation">
            {[0, 1, 2].map((line) => (
              <Skeleton key={line} height={56} />
            ))}
          </div>
        ) : null}
        {span.start > 0 ? (
          <Button size="small" variant="quiet" onClick={readPrevious}>
            Read previous messages
          </Button>
        ) : null}
        <div role="list" aria-label="Messages" className="chat-rows">
          {span.before > 0 ? <div aria-hidden="true" style={{ height: span.before }} /> : null}
          {shownRows.map((row, offset) => (
            <div
              key={row.turn.id}
              role="listitem"
              aria-posinset={span.start + offset + 1}
              aria-setsize={rows.length}
              className="chat-row"
              data-row-id={row.turn.id}
            >
              {row.dayMark ? (
                <div className="chat-day" role="separator" aria-label={row.dayMark}>
                  <span>{row.dayMark}</span>
                </div>
              ) : null}
              <TurnView turn={row.turn} question={row.question} canSend={canSend} nowMs={labelNow} onAskAgain={onAskAgain} onRetry={onRetry} />
            </div>
          ))}
          {span.after > 0 ? <div aria-hidden="true" style={{ height: span.after }} /> : null}
        </div>
        {span.end < rows.length ? (
          <Button size="small" variant="quiet" onClick={readNext}>
            Read next messages
          </Button>
        ) : null}
        {snapshot.thinking ? (
          <div className="chat-waiting">
            <span className="chat-pulse" aria-hidden="true" />
            <span className="chat-waiting-headline">{headline}</span>
            <span className="chat-waiting-elapsed">{formatElapsed(snapshot.thinkingSince, now)}</span>
            <Button size="small" icon="square" onClick={onStop}>
              Stop
            </Button>
            {latestConcern ? <span className="chat-waiting-concern">{latestConcern}</span> : null}
          </div>
        ) : null}
        {snapshot.status ? <div className="chat-status-line">{snapshot.status}</div> : null}
        {snapshot.concerns.length > 0 && !snapshot.thinking ? (
          <section className="chat-concerns" aria-labelledby="chat-concerns-heading">
            <h2 id="chat-concerns-heading" className="chat-concerns-title">
              Session concerns
            </h2>
            <ul>
              {snapshot.concerns.slice(-3).map((concern) => (
                <li key={concern}>{concern}</li>
              ))}
            </ul>
          </section>
        ) : null}
      </div>
    </div>
  );
}
