// Voice mode's overlay: the caption line and the orb, and the panel with the
// conversation, the answer's sources, citations and actions, confirmations,
// receipts and the typed form. Loaded on first opening; one controller per
// opening of the panel.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { useHostEvent } from '../../bridge/events';
import { MarkdownText } from '../../markdown/MarkdownText';
import { engineOps } from '../../ops/engine-ops';
import type { VoiceTurnAnswer } from '../../ops/schemas/voice';
import type { ResearchSubjectAnswer } from '../../ops/schemas/research';
import { ENGINE_STATE_KEY } from '../../queries/keys';
import { researchSubjectKey } from '../../research/queries';
import { appStore, useAppStore } from '../../store/app-store';
import { useWorkspaceSlot } from '../../store/workspace-slot';
import { Button } from '../../ui/Button';
import { busyField } from '../../ui/busyField';
import { ExternalLink } from '../../ui/ExternalLink';
import { actionButtonText } from '../actions/action-table';
import type { ClientActionCall } from '../actions/validate-action';
import { citationView, sourceLines } from './answer-lines';
import { ConfirmationPanel } from './ConfirmationPanel';
import { OrbCanvas } from './OrbCanvas';
import { ORB_PHASE_LABELS, orbModel } from './orb-model';
import { microphoneMark, orbPhase, panelState, PANEL_STATE_LABELS } from './panel-state';
import { PresenceController, type PresenceView } from './presence-controller';
import { presenceDeps, VOICE_DRAFT_KEY, type ActionExecutor } from './presence-deps';
import { GOOGLE_DISCLOSURE, keyMissingNote, LEDE, localNote, panelNotice, READ_ALOUD } from './voice-texts';
import './presence.css';

const STATE_FRESH_MS = 10_000;
const ORB_SIZE = 44;
const RECEIPTS_SHOWN = 5;

/** `execute` replaces the screens' own executor (tests only). */
function useController(execute: ActionExecutor | undefined): PresenceController | null {
  const client = useQueryClient();
  const [controller, setController] = useState<PresenceController | null>(null);
  useLayoutEffect(() => {
    const made = new PresenceController(presenceDeps(appStore, client, execute));
    setController(made);
    return () => void made.close();
  }, [client, execute]);
  const connected = useAppStore((state) => state.conn === 'connected');
  const micDeviceId = useAppStore((state) => state.micDeviceId);
  useEffect(() => {
    if (controller) void controller.open();
  }, [controller, connected, micDeviceId]);
  useHostEvent('speech://pulse', (payload) => controller?.onPulse(payload));
  return controller;
}

/** The stage the running dossier is at, for the orb's ticks. */
function useRunningStage(): string | null {
  const subject = useAppStore((state) => state.activeRun?.subject ?? null);
  const client = useQueryClient();
  if (subject === null) return null;
  const dossier = client.getQueryData<ResearchSubjectAnswer>(researchSubjectKey(subject))?.dossier as
    | { stage_cursor?: unknown; stage?: unknown }
    | undefined;
  const stage = dossier?.stage_cursor ?? dossier?.stage;
  return typeof stage === 'string' ? stage : null;
}

const SHOWN_HEADING = '.workspace-body .desk-tab[data-active="true"] h1, .workspace-body .surface:not([hidden]) h1';

/** Focuses the element; false when it cannot take the focus (gone, hidden or inert). */
function focusOn(element: Element | null): boolean {
  if (!(element instanceof HTMLElement) || !element.isConnected || element.closest('[inert]')) return false;
  element.focus();
  return document.activeElement === element;
}

/**
 * Takes the focus on opening and gives it back on closing; when that element
 * can no longer take it (an action changed the screen), the shown screen's
 * heading does.
 */
function useFocusOnOpen(target: React.RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    const previous = document.activeElement;
    target.current?.focus();
    return () => {
      // After the rest of the panel has gone: an open confirmation gives back the inert marks in its own cleanup.
      queueMicrotask(() => {
        if (focusOn(previous)) return;
        const heading = document.querySelector<HTMLElement>(SHOWN_HEADING);
        if (heading && !heading.hasAttribute('tabindex')) heading.tabIndex = -1;
        focusOn(heading);
      });
    };
  }, [target]);
}

export default function CorvaPresence({ execute }: { execute?: ActionExecutor }) {
  const controller = useController(execute);
  if (!controller) return null;
  return <Presence controller={controller} />;
}

export function Presence({ controller }: { controller: PresenceController }) {
  const view = useSyncExternalStore(controller.subscribe, controller.getView);
  const connected = useAppStore((state) => state.conn === 'connected');
  const researching = useAppStore((state) => state.activeRun !== null);
  const paletteShown = useAppStore((state) => state.showPalette);
  const zoom = useAppStore((state) => state.zoom);
  const stage = useRunningStage();
  const [expanded, setExpanded] = useState(true);
  const phaseId = useId();
  const panelId = useId();
  const root = useRef<HTMLDivElement>(null);
  // Working elsewhere in the window folds the panel down to the orb, so it never keeps the
  // screen's own controls covered; the orb brings it back.
  useEffect(() => {
    if (!expanded) return undefined;
    const fold = (event: PointerEvent) => {
      if (event.target instanceof Node && root.current?.contains(event.target)) return;
      setExpanded(false);
    };
    document.addEventListener('pointerdown', fold, true);
    return () => document.removeEventListener('pointerdown', fold, true);
  }, [expanded]);

  const state = panelState({
    error: view.error !== null,
    confirming: view.confirmation !== null,
    speaking: view.speaking,
    transcribing: view.transcribing,
    listening: view.listening,
    busy: view.busy,
    live: view.live,
  });
  const dataPoints = view.answer?.data_points.length ?? 0;
  const phase = orbPhase(state, researching, dataPoints);
  const model = useMemo(
    () => orbModel({ phase, level: view.level, pulse: view.pulse, stage, dataPoints }),
    [phase, view.level, view.pulse, stage, dataPoints],
  );
  const phaseLabel = ORB_PHASE_LABELS[phase];
  const caption = state === 'transcribing' && view.partial ? view.partial : view.answer?.display_text || phaseLabel;
  const panelShown = expanded || phase === 'confirming' || phase === 'error';

  return (
    <div className="voice-presence" hidden={paletteShown} ref={root}>
      {panelShown ? <VoicePanel id={panelId} controller={controller} view={view} connected={connected} stateLabel={PANEL_STATE_LABELS[state]} micMark={microphoneMark(state)} /> : null}
      <div className="voice-presence-row">
        <p className="voice-caption-line" aria-live="polite">
          {caption}
        </p>
        <button
          type="button"
          className="voice-orb"
          aria-label="Corva"
          aria-describedby={phaseId}
          aria-expanded={panelShown}
          aria-controls={panelShown ? panelId : undefined}
          title="Shows captions and controls"
          onClick={() => setExpanded((value) => !value)}
        >
          <OrbCanvas model={model} size={Math.round(ORB_SIZE * zoom)} />
        </button>
        <span id={phaseId} hidden>
          {phaseLabel}
        </span>
      </div>
    </div>
  );
}

function VoicePanel({
  id,
  controller,
  view,
  connected,
  stateLabel,
  micMark,
}: {
  id: string;
  controller: PresenceController;
  view: PresenceView;
  connected: boolean;
  stateLabel: string;
  micMark: string;
}) {
  const [draft, setDraft] = useWorkspaceSlot<string>(VOICE_DRAFT_KEY, '');
  const field = useRef<HTMLTextAreaElement>(null);
  useFocusOnOpen(field);
  const engineState = useQuery({
    queryKey: ENGINE_STATE_KEY,
    queryFn: ({ signal }) => engineOps.state(signal),
    enabled: connected,
    staleTime: STATE_FRESH_MS,
  });
  const llmKeyMissing = (engineState.data as { llm?: { key_set?: unknown } } | undefined)?.llm?.key_set === false;
  const liveListening = view.live === 'listening' || view.live === 'transcribing';
  const note = liveListening
    ? (view.privacy ?? GOOGLE_DISCLOSURE)
    : view.voiceKeyMissing
      ? keyMissingNote(view.localSpeech)
      : localNote(view.localSpeech);
  const notice = panelNotice({
    error: view.error,
    connected,
    llmKeyMissing,
    timedOut: view.timedOut,
    displayText: view.answer?.display_text ?? null,
    transportNote: view.transportNote,
  });
  const busy = view.busy;
  const blank = draft.trim() === '';
  const receipts = view.receipts.slice(0, RECEIPTS_SHOWN).reverse();

  return (
    <section id={id} className="voice-panel" aria-label="Voice mode panel">
      <div className="voice-panel-head">
        <span className={`voice-mic-mark${micMark === 'Microphone active' ? ' active' : ''}`}>{micMark}</span>
        <span className="voice-state">{stateLabel}</span>
        <span className="voice-head-actions">
          <Button size="small" aria-label="Stop voice" onClick={() => controller.stop()}>
            Stop
          </Button>
          <Button size="small" variant="ghost" disabled={view.applying} onClick={() => appStore.getState().setVoiceOpen(false)}>
            Close voice mode
          </Button>
        </span>
      </div>
      <p className="voice-lede">{LEDE}</p>
      {note ? <p className="voice-note">{note}</p> : null}
      {notice ? (
        <p className="voice-notice" role="alert">
          {notice}
        </p>
      ) : null}
      <p className="voice-status" role="status">
        {view.status ?? ''}
      </p>
      <Captions view={view} />
      {view.answer ? <AnswerParts answer={view.answer} view={view} controller={controller} connected={connected} /> : null}
      {view.confirmation ? (
        <ConfirmationPanel
          call={view.confirmation}
          applying={view.applying}
          onConfirm={() => void controller.confirm()}
          onCancel={() => void controller.cancel()}
        />
      ) : null}
      {receipts.length > 0 ? (
        <section className="voice-receipts" aria-label="Action receipts">
          <h3 className="voice-part-title">Action receipts</h3>
          <ol>
            {receipts.map((summary, index) => (
              <li key={`${index}-${summary}`}>{summary}</li>
            ))}
          </ol>
        </section>
      ) : null}
      <form
        className="voice-form"
        onSubmit={(event) => {
          event.preventDefault();
          void controller.send();
        }}
      >
        <label className="field">
          <span className="field-label">Question or transcript</span>
          <textarea
            ref={field}
            className="text-input voice-draft"
            rows={3}
            maxLength={2_000}
            placeholder="Ask about this workspace…"
            {...busyField(busy)}
            value={draft}
            onChange={(event) => setDraft(event.target.value)}
          />
        </label>
        <div className="voice-form-actions">
          <Button type="submit" variant="primary" disabled={busy || !connected || blank}>
            Send
          </Button>
          {view.localSpeech && view.live === 'off' ? (
            <Button size="small" onClick={() => controller.resumeMicrophone()}>
              {view.listening ? 'Listening locally' : 'Resume microphone'}
            </Button>
          ) : null}
          {view.localSpeech ? (
            <span className="voice-read-aloud">
              <button
                type="button"
                role="switch"
                className="voice-switch"
                aria-checked={view.readAloud}
                aria-label={READ_ALOUD}
                onClick={() => controller.setReadAloud(!view.readAloud)}
              >
                <span className="voice-switch-thumb" aria-hidden="true" />
              </button>
              <span aria-hidden="true">{READ_ALOUD}</span>
            </span>
          ) : null}
        </div>
      </form>
    </section>
  );
}

function Captions({ view }: { view: PresenceView }) {
  const captions = view.captions;
  if (captions.length === 0 && !view.partial) return null;
  return (
    <ol className="voice-captions" aria-label="Captions">
      {captions.map((caption) => (
        <li key={caption.id} className={caption.mine ? 'mine' : 'theirs'} aria-label={caption.mine ? 'Your caption' : 'Corvane caption'}>
          <span className="voice-caption-who">{caption.mine ? 'You' : 'Corvane'}</span>
          {caption.mine ? <p className="voice-caption-text">{caption.text}</p> : <MarkdownText source={caption.text} />}
        </li>
      ))}
      {view.partial && view.live === 'transcribing' ? (
        <li className="mine partial" aria-label="Your caption">
          <span className="voice-caption-who">You</span>
          <p className="voice-caption-text">{view.partial}</p>
        </li>
      ) : null}
    </ol>
  );
}

function AnswerParts({
  answer,
  view,
  controller,
  connected,
}: {
  answer: VoiceTurnAnswer;
  view: PresenceView;
  controller: PresenceController;
  connected: boolean;
}) {
  const sources = sourceLines(answer.data_points);
  const actions: readonly ClientActionCall[] = answer.ok ? answer.client_actions : [];
  return (
    <>
      {sources.length > 0 ? (
        <section className="voice-sources" aria-label="Sources">
          <h3 className="voice-part-title">Sources</h3>
          <ul>
            {sources.map((line, index) => (
              <li key={index}>
                <span>{line.text}</span>
                {' · '}
                <span className="voice-freshness">{line.freshness}</span>
                {line.source ? (
                  <>
                    {' · '}
                    <span className="voice-source">{line.source}</span>
                  </>
                ) : null}
              </li>
            ))}
          </ul>
        </section>
      ) : null}
      {answer.warnings.length > 0 ? (
        <ul className="voice-warnings" aria-label="Warnings">
          {answer.warnings.map((warning, index) => (
            <li key={index}>{warning}</li>
          ))}
        </ul>
      ) : null}
      {answer.citations.length > 0 ? (
        <ul className="voice-citations" aria-label="Citations">
          {answer.citations.map((citation, index) => {
            const shown = citationView(citation, index);
            return (
              <li key={index}>
                {shown.kind === 'link' ? (
                  <ExternalLink url={shown.url} open={(url) => void controller.openSource(url)}>
                    {shown.label}
                  </ExternalLink>
                ) : (
                  <span>{shown.label}</span>
                )}
              </li>
            );
          })}
        </ul>
      ) : null}
      {actions.length > 0 ? (
        <div className="voice-actions" role="group" aria-label="Proposed actions">
          {actions.map((call) => {
            const handled = view.handled.has(call.call_id);
            return (
              <Button key={call.call_id} size="small" disabled={view.busy || !connected || handled} onClick={() => void controller.applyFromButton(call)}>
                {actionButtonText(call.action_id, handled)}
              </Button>
            );
          })}
        </div>
      ) : null}
    </>
  );
}
