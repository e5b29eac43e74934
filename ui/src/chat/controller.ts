// One chat view's conversation: the stored history it loaded, the turns it
// sent, and the one request that may run at a time. The view renders its
// snapshot; everything that reaches the core or the store goes through the
// dependencies, so the rules can be tested without a page.
import { errorText } from '../bridge/error-text';
import { isBridgeError } from '../core/bridge-error';
import { FIRST_PAGE, hasOlder, olderPage } from './paging';
import {
  ASSISTANT_REPLIED,
  BUSY_NOTICE,
  CLEAR_COMMAND,
  COPY_TOO_LONG,
  NOTICE_CLEAR_BUSY,
  NOTICE_CLEARING,
  NOTICE_OFFLINE_CLEAR,
  NOTICE_OFFLINE_SEND,
  NOTICE_TURN_RUNNING,
  STOPPED,
} from './texts';
import { durableTurns, highestDurableId, mergeDurable, reconcileTurns, type DurableMessage, type Turn } from './transcript';

export { BUSY_NOTICE };

export const COPY_PAGE = 500;
export const COPY_DEADLINE_MS = 60_000;

export interface HistoryPage {
  messages: readonly DurableMessage[];
  has_more?: boolean | undefined;
  raw_count?: number | undefined;
  oldest_id?: number | undefined;
  session_exists?: boolean | undefined;
}

export interface ChatStoreView {
  conn: string;
  chatSessionId: string | null;
  chatDraft: string;
  sessionGeneration: number;
}

export interface ChatDeps {
  chat(message: string, options: { sessionId: string; requestId: number; signal: AbortSignal }): Promise<{ reply: string }>;
  chatHistory(sessionId: string, options: { limit: number; beforeId?: number | undefined; signal: AbortSignal }): Promise<HistoryPage>;
  clearChatHistory(sessionId: string): Promise<unknown>;
  cancelCoreRequest(requestId: number): Promise<unknown>;
  store(): ChatStoreView;
  resetChat(draft: string): void;
  setChatDraft(text: string): void;
  adoptChatSession(id: string): void;
  setChatThinking(value: boolean): void;
  setError(text: string): void;
  setNotice(text: string | null): void;
  refreshSessions(): void;
  refreshState(): void;
  cancelHistoryQuery(sessionId: string): void;
  announce(text: string): void;
  copyText(text: string): Promise<void>;
  now(): number;
  nextRequestId(): number;
  randomId(): string;
}

export interface ChatSnapshot {
  turns: Turn[];
  thinking: boolean;
  thinkingSince: number;
  status: string | null;
  busy: boolean;
  clearing: boolean;
  loaded: boolean;
  hasOlder: boolean;
  loadingOlder: boolean;
  copying: boolean;
  concerns: string[];
}

export class ChatController {
  private durable: DurableMessage[] = [];
  private local: Turn[] = [];
  private highestId = 0;
  private pending: number | null = null;
  private lastRequest: number | null = null;
  private readonly stopped = new Set<number>();
  private generatedId: string | null = null;
  private loadGeneration = 0;
  private pageSize = FIRST_PAGE;
  private oldestId: number | undefined;
  private disposed = false;
  private readonly abort = new AbortController();
  private readonly listeners = new Set<() => void>();
  private state: ChatSnapshot;
  /** The session the view opened with; it never changes for this view. */
  readonly sessionAtMount: string | null;
  private readonly mountGeneration: number;

  constructor(private readonly deps: ChatDeps) {
    const store = deps.store();
    this.sessionAtMount = store.chatSessionId;
    this.mountGeneration = store.sessionGeneration;
    this.state = {
      turns: [],
      thinking: false,
      thinkingSince: 0,
      status: null,
      busy: false,
      clearing: false,
      loaded: store.chatSessionId === null,
      hasOlder: false,
      loadingOlder: false,
      copying: false,
      concerns: [],
    };
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): ChatSnapshot => this.state;

  private update(patch: Partial<ChatSnapshot>): void {
    if (this.disposed) return;
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  private rebuild(): void {
    this.update({ turns: reconcileTurns(durableTurns(this.durable), this.local) });
  }

  private setThinking(thinking: boolean): void {
    this.deps.setChatThinking(thinking);
    this.update(thinking ? { thinking, thinkingSince: this.deps.now(), status: null } : { thinking });
  }

  /**
   * The first page of the open session's history. A turn sent before it
   * arrived stays and is merged with it; such a send also brings the session
   * into being, so a page saying it is gone does not reset the view then.
   */
  acceptHistory(page: HistoryPage): void {
    if (this.state.loaded) return;
    const sentMeanwhile = this.local.length > 0;
    if (!sentMeanwhile && page.session_exists === false && this.sessionAtMount !== null && this.deps.store().chatSessionId === this.sessionAtMount) {
      this.resetView();
      return;
    }
    this.durable = mergeDurable(this.durable, page.messages);
    this.highestId = highestDurableId(this.durable);
    this.oldestId = page.oldest_id ?? this.oldestId;
    this.update({ loaded: true, hasOlder: hasOlder(page, FIRST_PAGE) });
    this.rebuild();
  }

  /** A history load that failed after its retries: the view simply starts empty. */
  historyFailed(): void {
    this.update({ loaded: true });
  }

  private gate(): string | null {
    if (this.deps.store().conn !== 'connected') return NOTICE_OFFLINE_SEND;
    if (this.pending !== null) return NOTICE_TURN_RUNNING;
    if (this.state.clearing) return NOTICE_CLEARING;
    return null;
  }

  /** Sends the given text, or the draft; "/clear" clears the history instead. */
  send(given?: string): void {
    const fromComposer = given === undefined;
    const text = (given ?? this.deps.store().chatDraft).trim();
    if (text === '') return;
    const refused = this.gate();
    this.deps.setNotice(refused);
    if (refused) return;
    if (text === CLEAR_COMMAND) {
      void this.clearHistory();
      return;
    }
    this.runTurn(text, fromComposer);
  }

  /** Sends a failed turn's message again in place of its error. */
  retry(turn: Turn): void {
    const text = turn.prompt;
    if (text === undefined) return;
    const refused = this.gate();
    this.deps.setNotice(refused);
    if (refused) return;
    this.local = this.local.filter((known) => known.id !== turn.id);
    this.runTurn(text, false);
  }

  private runTurn(text: string, fromComposer: boolean): void {
    const requestId = this.deps.nextRequestId();
    this.pending = requestId;
    this.lastRequest = requestId;
    const afterDurableId = this.highestId;
    this.update({ busy: false });
    this.local = [...this.local, { id: `u${requestId}`, role: 'user', content: text, ts: this.deps.now(), afterDurableId }];
    this.rebuild();
    if (fromComposer) this.deps.setChatDraft('');
    this.setThinking(true);
    let sessionId = this.deps.store().chatSessionId;
    if (sessionId === null) {
      this.generatedId ??= this.deps.randomId();
      sessionId = this.generatedId;
      this.deps.adoptChatSession(sessionId);
    }
    const current = () => !this.disposed && this.pending === requestId && !this.stopped.has(requestId);
    this.deps
      .chat(text, { sessionId, requestId, signal: this.abort.signal })
      .then(
        (answer) => {
          if (!current()) return;
          this.pending = null;
          this.setThinking(false);
          if (this.deps.store().chatSessionId === null) this.deps.adoptChatSession(sessionId);
          this.deps.refreshSessions();
          this.local = [...this.local, { id: `a${requestId}`, role: 'assistant', content: answer.reply, ts: this.deps.now(), afterDurableId }];
          this.rebuild();
          this.deps.refreshState();
          this.deps.announce(ASSISTANT_REPLIED);
        },
        (error: unknown) => {
          if (!current()) return;
          this.pending = null;
          this.setThinking(false);
          if (isBridgeError(error) && error.kind === 'busy') {
            this.update({ busy: true });
            if (this.deps.store().chatDraft === '') this.deps.setChatDraft(text);
            return;
          }
          this.local = [...this.local, { id: `e${requestId}`, role: 'error', content: errorText(error), ts: this.deps.now(), prompt: text }];
          this.rebuild();
          this.deps.refreshState();
        },
      )
      .finally(() => {
        if (this.pending === requestId) this.pending = null;
        if (!this.disposed && this.deps.store().sessionGeneration === this.mountGeneration) this.deps.refreshSessions();
      });
  }

  /** Stops waiting for the running turn; the core may still finish it. */
  stop(): void {
    const requestId = this.pending;
    if (requestId === null) return;
    this.stopped.add(requestId);
    this.pending = null;
    this.deps.cancelCoreRequest(requestId).catch(() => undefined);
    this.setThinking(false);
    this.update({ status: STOPPED });
    this.deps.announce(`${STOPPED}.`);
  }

  dismissBusy(): void {
    this.update({ busy: false });
  }

  /** Deletes the open session's history and starts a new chat; answers whether it did. */
  clearHistory = async (): Promise<boolean> => {
    if (this.deps.store().conn !== 'connected') {
      this.deps.setNotice(NOTICE_OFFLINE_CLEAR);
      return false;
    }
    if (this.state.clearing || this.pending !== null) {
      this.deps.setNotice(NOTICE_CLEAR_BUSY);
      return false;
    }
    this.update({ clearing: true });
    this.loadGeneration += 1;
    try {
      const sessionId = this.deps.store().chatSessionId;
      if (sessionId !== null) {
        this.deps.cancelHistoryQuery(sessionId);
        await this.deps.clearChatHistory(sessionId);
      }
      this.deps.refreshSessions();
      this.resetView();
      return true;
    } catch (error) {
      this.deps.setNotice(errorText(error));
      return false;
    } finally {
      this.update({ clearing: false });
    }
  };

  private resetView(): void {
    const draft = this.deps.store().chatDraft;
    this.deps.resetChat(draft.trim() === CLEAR_COMMAND ? '' : draft);
  }

  /** The next older page, growing the newest page first. */
  async loadOlder(): Promise<void> {
    if (this.state.clearing || this.state.loadingOlder || this.sessionAtMount === null) return;
    const generation = this.loadGeneration;
    const request = olderPage(this.pageSize, this.oldestId);
    this.update({ loadingOlder: true });
    try {
      const page = await this.deps.chatHistory(this.sessionAtMount, { limit: request.limit, beforeId: request.beforeId, signal: this.abort.signal });
      if (generation !== this.loadGeneration || this.disposed) return;
      this.durable = mergeDurable(this.durable, page.messages);
      this.highestId = highestDurableId(this.durable);
      this.pageSize = request.limit;
      this.oldestId = page.oldest_id ?? this.oldestId;
      this.update({ hasOlder: hasOlder(page, request.limit) });
      this.rebuild();
    } catch (error) {
      if (generation === this.loadGeneration && !this.disposed) this.deps.setError(errorText(error));
    } finally {
      this.update({ loadingOlder: false });
    }
  }

  /** Puts the whole conversation on the clipboard, paging the core's copy when there is one. */
  async copyConversation(format: (turns: readonly Turn[]) => string): Promise<void> {
    if (this.state.copying) return;
    this.update({ copying: true });
    const generation = this.deps.store().sessionGeneration;
    try {
      const sessionId = this.deps.store().chatSessionId;
      let turns = this.state.turns;
      if (sessionId !== null && this.deps.store().conn === 'connected') {
        const start = this.deps.now();
        let messages: DurableMessage[] = [];
        let cursor: number | undefined;
        for (;;) {
          const page = await this.deps.chatHistory(sessionId, { limit: COPY_PAGE, beforeId: cursor, signal: this.abort.signal });
          if (this.deps.now() - start > COPY_DEADLINE_MS) throw new Error(COPY_TOO_LONG);
          messages = mergeDurable(page.messages, messages);
          if (page.has_more !== true) break;
          if (page.oldest_id === undefined || page.oldest_id === cursor) throw new Error(COPY_TOO_LONG);
          cursor = page.oldest_id;
        }
        turns = reconcileTurns(durableTurns(messages), this.local);
      }
      if (this.disposed || this.deps.store().sessionGeneration !== generation) return;
      await this.deps.copyText(format(turns));
    } catch (error) {
      if (!this.disposed) this.deps.setNotice(errorText(error));
    } finally {
      this.update({ copying: false });
    }
  }

  /** Remembers supervisor concerns for the life of the view, without duplicates. */
  noteConcerns(texts: readonly string[]): void {
    const fresh = texts.filter((text) => !this.state.concerns.includes(text));
    if (fresh.length) this.update({ concerns: [...this.state.concerns, ...new Set(fresh)] });
  }

  /** The view is going: drop the running request, stop loads and tell the host. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.pending = null;
    this.loadGeneration += 1;
    this.deps.setChatThinking(false);
    if (this.lastRequest !== null) this.deps.cancelCoreRequest(this.lastRequest).catch(() => undefined);
    this.abort.abort();
  }
}
