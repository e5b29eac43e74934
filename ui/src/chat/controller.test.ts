import { describe, expect, it } from 'vitest';
import { BridgeError } from '../core/bridge-error';
import { ChatController, type ChatDeps, type ChatStoreView, type HistoryPage } from './controller';
import { BUSY_NOTICE, COPY_TOO_LONG, NOTICE_CLEAR_BUSY, NOTICE_OFFLINE_SEND, NOTICE_TURN_RUNNING } from './texts';

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A chat view's world: the store fields it reads, the calls it made, and answers held until released. */
function world(initial: Partial<ChatStoreView> = {}) {
  const store: ChatStoreView = { conn: 'connected', chatSessionId: null, chatDraft: '', sessionGeneration: 1, ...initial };
  const calls: [string, ...unknown[]][] = [];
  const sends: { message: string; sessionId: string; requestId: number; answer: Deferred<{ reply: string }> }[] = [];
  const histories: { limit: number; beforeId: number | undefined; answer: Deferred<HistoryPage> }[] = [];
  let clock = 1_000_000;
  let ids = 100;
  const deps: ChatDeps = {
    chat: (message, options) => {
      const answer = deferred<{ reply: string }>();
      sends.push({ message, sessionId: options.sessionId, requestId: options.requestId, answer });
      return answer.promise;
    },
    chatHistory: (_session, options) => {
      const answer = deferred<HistoryPage>();
      histories.push({ limit: options.limit, beforeId: options.beforeId, answer });
      return answer.promise;
    },
    clearChatHistory: async (id) => void calls.push(['clearChatHistory', id]),
    cancelCoreRequest: async (id) => void calls.push(['cancel', id]),
    store: () => store,
    resetChat: (draft) => {
      calls.push(['resetChat', draft]);
      store.chatSessionId = null;
      store.chatDraft = draft;
    },
    setChatDraft: (text) => {
      store.chatDraft = text;
    },
    adoptChatSession: (id) => {
      calls.push(['adopt', id]);
      store.chatSessionId = id;
    },
    setChatThinking: () => undefined,
    setError: (text) => void calls.push(['error', text]),
    setNotice: (text) => void calls.push(['notice', text]),
    refreshSessions: () => void calls.push(['refreshSessions']),
    refreshState: () => void calls.push(['refreshState']),
    cancelHistoryQuery: () => undefined,
    announce: (text) => void calls.push(['announce', text]),
    copyText: async (text) => void calls.push(['copy', text]),
    now: () => clock,
    nextRequestId: () => (ids += 1),
    randomId: () => 'generated-uuid',
  };
  return {
    store,
    calls,
    sends,
    histories,
    deps,
    tick: (ms: number) => (clock += ms),
    notices: () => calls.filter((call) => call[0] === 'notice').map((call) => call[1]),
  };
}

describe('sending and stopping', () => {
  it('a busy answer leaves no error turn and refills an empty draft; a typed draft stays', async () => {
    for (const typedMeanwhile of ['', 'typed']) {
      const w = world({ chatDraft: 'question' });
      const chat = new ChatController(w.deps);
      chat.send();
      expect(w.store.chatDraft).toBe('');
      w.store.chatDraft = typedMeanwhile;
      w.sends[0]?.answer.reject(new BridgeError('busy', 'Core busy', 409));
      await flush();
      expect(chat.snapshot().turns.map((turn) => turn.role)).toEqual(['user']);
      expect(chat.snapshot().busy).toBe(true);
      expect(w.store.chatDraft).toBe(typedMeanwhile || 'question');
    }
    expect(BUSY_NOTICE).toBe('The core is still finishing the previous request — retry in a moment.');
  });

  it('Stop, then a late answer, adds nothing; the host is told to cancel that request', async () => {
    const w = world();
    const chat = new ChatController(w.deps);
    chat.send('hello');
    chat.stop();
    expect(chat.snapshot().status).toBe('Stopped');
    w.sends[0]?.answer.resolve({ reply: 'late' });
    await flush();
    expect(chat.snapshot().turns.map((turn) => turn.content)).toEqual(['hello']);
    expect(w.calls).toContainEqual(['cancel', w.sends[0]?.requestId]);
    expect(w.calls).toContainEqual(['announce', 'Stopped.']);
  });

  it('gates a second send, "/clear" during a turn, and a send while offline, keeping the draft', () => {
    const w = world();
    const chat = new ChatController(w.deps);
    chat.send('first');
    w.store.chatDraft = '/clear';
    chat.send();
    expect(w.notices().pop()).toBe(NOTICE_TURN_RUNNING);
    expect(w.store.chatDraft).toBe('/clear');
    expect(w.calls.some((call) => call[0] === 'clearChatHistory' || call[0] === 'resetChat')).toBe(false);
    expect(w.sends).toHaveLength(1);
    const offline = world({ conn: 'disconnected', chatDraft: 'kept' });
    new ChatController(offline.deps).send();
    expect(offline.notices()).toEqual([NOTICE_OFFLINE_SEND]);
    expect(offline.store.chatDraft).toBe('kept');
    expect(offline.sends).toHaveLength(0);
  });

  it("a new chat's generated id is adopted at once and reused by the second send", async () => {
    const w = world();
    const chat = new ChatController(w.deps);
    chat.send('one');
    expect(w.calls).toContainEqual(['adopt', 'generated-uuid']);
    w.sends[0]?.answer.resolve({ reply: 'r1' });
    await flush();
    chat.send('two');
    expect(w.sends.map((send) => send.sessionId)).toEqual(['generated-uuid', 'generated-uuid']);
    expect(w.calls).toContainEqual(['announce', 'Assistant replied.']);
  });

  it('a failure adds an error turn with Retry, which resends and removes it', async () => {
    const w = world();
    const chat = new ChatController(w.deps);
    chat.send('q');
    w.sends[0]?.answer.reject(new BridgeError('transport', 'The engine is not running.'));
    await flush();
    const error = chat.snapshot().turns.find((turn) => turn.role === 'error');
    expect(error).toMatchObject({ content: 'The engine is not running.', prompt: 'q' });
    chat.retry(error!);
    expect(chat.snapshot().turns.filter((turn) => turn.role === 'error')).toEqual([]);
    expect(w.sends.map((send) => send.message)).toEqual(['q', 'q']);
  });
});

describe('history', () => {
  it('an answer saying the session is gone starts a new chat and keeps the draft', () => {
    const w = world({ chatSessionId: 's1', chatDraft: 'keep me' });
    const chat = new ChatController(w.deps);
    chat.acceptHistory({ messages: [], session_exists: false });
    expect(w.calls).toContainEqual(['resetChat', 'keep me']);
  });

  it('a send before the first page keeps the view: a "gone" page then neither resets nor drops the sent turn', () => {
    const w = world({ chatSessionId: 's1' });
    const chat = new ChatController(w.deps);
    chat.send('first words in a new session');
    chat.acceptHistory({ messages: [], session_exists: false });
    expect(w.calls.filter((call) => call[0] === 'resetChat')).toEqual([]);
    expect([chat.snapshot().loaded, chat.snapshot().turns.map((turn) => turn.content)]).toEqual([true, ['first words in a new session']]);
  });

  it('five presses of "Load older messages" ask 200, 300, 400, 500, then 500 before the oldest id', async () => {
    const w = world({ chatSessionId: 's1' });
    const chat = new ChatController(w.deps);
    chat.acceptHistory({ messages: [{ id: 900, role: 'user', content: 'q', ts: 1 }], has_more: true, oldest_id: 900 });
    for (let press = 0; press < 5; press += 1) {
      const loading = chat.loadOlder();
      w.histories[press]?.answer.resolve({ messages: [], has_more: true, oldest_id: 800 - press });
      await loading;
    }
    expect(w.histories.map((h) => [h.limit, h.beforeId])).toEqual([[200, undefined], [300, undefined], [400, undefined], [500, undefined], [500, 797]]);
  });

  it('clearing refuses while a turn runs, and "/clear" leaves an empty draft after clearing', async () => {
    const w = world({ chatSessionId: 's1' });
    const chat = new ChatController(w.deps);
    chat.acceptHistory({ messages: [] });
    chat.send('running');
    expect(await chat.clearHistory()).toBe(false);
    expect(w.notices().pop()).toBe(NOTICE_CLEAR_BUSY);
    chat.stop();
    w.store.chatDraft = ' /clear ';
    chat.send();
    await flush();
    expect(w.calls).toContainEqual(['clearChatHistory', 's1']);
    expect(w.calls).toContainEqual(['resetChat', '']);
  });
});

describe('copy conversation', () => {
  it('pages back 500 at a time and joins the turns', async () => {
    const w = world({ chatSessionId: 's1' });
    const chat = new ChatController(w.deps);
    const copying = chat.copyConversation((turns) => turns.map((turn) => turn.content).join('|'));
    w.histories[0]?.answer.resolve({ messages: [{ id: 3, role: 'user', content: 'c', ts: 3 }], has_more: true, oldest_id: 3 });
    await flush();
    w.histories[1]?.answer.resolve({ messages: [{ id: 1, role: 'user', content: 'a', ts: 1 }, { id: 2, role: 'assistant', content: 'b', ts: 2 }], has_more: false });
    await copying;
    expect(w.histories.map((h) => [h.limit, h.beforeId])).toEqual([[500, undefined], [500, 3]]);
    expect(w.calls).toContainEqual(['copy', 'a|b|c']);
  });

  it.each<[string, HistoryPage]>([
    ['a page that repeats its cursor', { messages: [], has_more: true, oldest_id: undefined }],
  ])('fails on %s', async (_name, page) => {
    const w = world({ chatSessionId: 's1' });
    const chat = new ChatController(w.deps);
    const copying = chat.copyConversation(() => 'x');
    w.histories[0]?.answer.resolve(page);
    await copying;
    expect(w.notices()).toEqual([COPY_TOO_LONG]);
  });

  it('a one-page history without an oldest id copies normally, and a slow page fails', async () => {
    const w = world({ chatSessionId: 's1' });
    const chat = new ChatController(w.deps);
    const copying = chat.copyConversation(() => 'copied');
    w.histories[0]?.answer.resolve({ messages: [], has_more: false });
    await copying;
    expect(w.calls).toContainEqual(['copy', 'copied']);
    const slow = chat.copyConversation(() => 'never');
    w.tick(60_001);
    w.histories[1]?.answer.resolve({ messages: [], has_more: false });
    await slow;
    expect(w.notices()).toEqual([COPY_TOO_LONG]);
  });
});
