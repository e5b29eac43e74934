// The chat view of one conversation, made anew for every chat epoch: the
// empty view with its starters, or the transcript; then the composer. It
// owns the conversation's controller, loads the history, polls the core's
// state while shown, and remembers where the transcript was scrolled.
import { useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useLayoutEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { commands } from '../bridge/commands';
import { nextRequestId } from '../bridge/request-id';
import { engineOps } from '../ops/engine-ops';
import { chatHistoryKey, ENGINE_STATE_KEY } from '../queries/keys';
import { useEngineStatus } from '../shared/status/useEngineStatus';
import { appStore, useAppStore } from '../store/app-store';
import { announce } from '../ui/announce';
import { copyText } from '../ui/copy-text';
import { CLEAR_SHEET, ConfirmSheet } from './ChatSheets';
import { setChatNotice } from './chat-notice';
import { registerChatClearHandler } from './clear-handler';
import { contextMeter } from './context-meter';
import { ChatController, type ChatDeps } from './controller';
import { Composer } from './Composer';
import { ChatEmptyView } from './EmptyView';
import { FIRST_PAGE } from './paging';
import { refreshSessions } from './sessions';
import { ChatTranscript } from './Transcript';
import { conversationText } from './transcript';

export const STATE_POLL_MS = 2_000;

function chatDeps(client: QueryClient): ChatDeps {
  const store = () => appStore.getState();
  return {
    chat: (message, options) => engineOps.chat(message, options),
    chatHistory: (sessionId, options) => engineOps.chatHistory(sessionId, options),
    clearChatHistory: (sessionId) => engineOps.clearChatHistory(sessionId),
    cancelCoreRequest: (requestId) => commands.cancelCoreRequest(requestId),
    store,
    resetChat: (draft) => store().resetChat(draft),
    setChatDraft: (text) => store().setChatDraft(text),
    adoptChatSession: (id) => store().adoptChatSession(id),
    setChatThinking: (value) => store().setChatThinking(value),
    setError: (text) => store().setError(text),
    setNotice: setChatNotice,
    refreshSessions: () => refreshSessions(client),
    refreshState: () => void client.invalidateQueries({ queryKey: ENGINE_STATE_KEY }),
    cancelHistoryQuery: (sessionId) => void client.cancelQueries({ queryKey: chatHistoryKey(sessionId) }),
    announce,
    copyText,
    now: () => Date.now(),
    nextRequestId,
    randomId: () => crypto.randomUUID(),
  };
}

/** Made once per view; a view torn down and set up again (development checks) gets a fresh one. */
function useController(client: QueryClient): ChatController | null {
  const [controller, setController] = useState<ChatController | null>(null);
  useLayoutEffect(() => {
    const made = new ChatController(chatDeps(client));
    setController(made);
    setChatNotice(null);
    const unregister = registerChatClearHandler(made.clearHistory);
    return () => {
      unregister();
      made.dispose();
    };
  }, [client]);
  return controller;
}

const EMPTY_SNAPSHOT = () => null;
const NO_SUBSCRIBE = () => () => undefined;

export function ChatView({ active }: { active: boolean }) {
  const client = useQueryClient();
  const controller = useController(client);
  const snapshot = useSyncExternalStore(controller?.subscribe ?? NO_SUBSCRIBE, controller?.snapshot ?? EMPTY_SNAPSHOT);
  const connected = useAppStore((state) => state.conn === 'connected');
  const status = useEngineStatus();
  const sessionAtMount = controller?.sessionAtMount ?? null;
  // A history cached by an earlier view of the same session may lack its last turns; only a load made for this view counts.
  const [mountedAt] = useState(() => Date.now());

  const history = useQuery({
    queryKey: chatHistoryKey(sessionAtMount ?? ''),
    queryFn: ({ signal }) => engineOps.chatHistory(sessionAtMount ?? '', { limit: FIRST_PAGE, signal }),
    enabled: controller !== null && sessionAtMount !== null && active && connected,
    staleTime: Infinity,
    refetchOnMount: 'always',
  });
  useEffect(() => {
    if (!controller) return;
    if (history.data && history.dataUpdatedAt >= mountedAt) controller.acceptHistory(history.data);
    else if (history.isError) controller.historyFailed();
  }, [controller, history.data, history.dataUpdatedAt, history.isError, mountedAt]);

  const engineState = useQuery({
    queryKey: ENGINE_STATE_KEY,
    queryFn: ({ signal }) => engineOps.state(signal),
    enabled: active && connected,
    refetchInterval: STATE_POLL_MS,
  });
  const concernTexts = useMemo(() => (engineState.data?.supervisor?.concerns ?? []).map((concern) => concern.text), [engineState.data]);
  useEffect(() => {
    controller?.noteConcerns(concernTexts);
  }, [controller, concernTexts]);
  const meter = contextMeter(engineState.data?.context);

  const send = useCallback((text?: string) => controller?.send(text), [controller]);
  const retry = useCallback((turn: Parameters<ChatController['retry']>[0]) => controller?.retry(turn), [controller]);
  const [confirmClear, setConfirmClear] = useState(false);

  if (!controller || !snapshot) return <div className="chat-view" />;
  const running = snapshot.thinking;
  const turns = snapshot.turns;
  const restoring = sessionAtMount !== null && !snapshot.loaded;
  const empty = turns.length === 0 && !running && !restoring;
  const composer = (
    <Composer
      running={running}
      busy={snapshot.busy}
      hasTurns={turns.length > 0}
      meter={meter}
      onSend={() => controller.send()}
      onStop={() => controller.stop()}
      onDismissBusy={() => controller.dismissBusy()}
      onCopyConversation={() => void controller.copyConversation((list) => conversationText(list, Date.now()))}
      onClearHistory={() => setConfirmClear(true)}
    />
  );
  return (
    <div className="chat-view">
      {empty ? (
        <ChatEmptyView composer={composer} />
      ) : (
        <>
          <ChatTranscript
            active={active}
            snapshot={snapshot}
            restoring={restoring}
            canSend={!running && connected}
            headline={status.headline === 'Ready' ? 'Thinking' : status.headline}
            latestConcern={concernTexts[concernTexts.length - 1] ?? null}
            scrollKey={`${appStore.getState().sessionGeneration}:chat:${appStore.getState().chatSessionId ?? 'new'}`}
            onAskAgain={send}
            onRetry={retry}
            onStop={() => controller.stop()}
            onLoadOlder={() => void controller.loadOlder()}
          />
          {composer}
        </>
      )}
      <ClearSheetSlot open={confirmClear} onClose={() => setConfirmClear(false)} onConfirm={() => void controller.clearHistory()} />
    </div>
  );
}

function ClearSheetSlot({ open, onClose, onConfirm }: { open: boolean; onClose: () => void; onConfirm: () => void }) {
  return <ConfirmSheet open={open} title={CLEAR_SHEET.title} text={CLEAR_SHEET.text} action={CLEAR_SHEET.action} onClose={onClose} onConfirm={onConfirm} />;
}
