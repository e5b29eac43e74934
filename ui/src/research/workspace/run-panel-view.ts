// What the run panel says and offers, from the run's state and the dossier.
import { shortcutLabel } from '../../platform';
import type { RunState } from '../run/run-controller';
import { isActivePhase } from '../run/run-controller';
import { isComplete, nextStage, stageShortName, type StageRow } from '../stages';
import { idleText } from './dossier-rules';

export type PanelState = 'running' | 'finished' | 'stalled' | 'notStarted';
export type PanelAction = 'stop' | 'evidence' | 'brief' | 'start';

export interface RunPanelInput {
  run: RunState;
  /** Turns the active run took so far (the run slot's count). */
  turns: number;
  rows: readonly StageRow[];
  frozen: boolean;
  briefIncomplete: boolean;
  pendingPrompts: readonly string[];
  updatedTs: number | undefined;
  nowMs: number;
}

export interface RunPanelView {
  state: PanelState;
  title: string;
  subtitle: string;
  button: { label: string; action: PanelAction; disabled: boolean; title: string } | null;
  cursor: string | undefined;
  evidenceLine: string | null;
  errorLine: string | null;
}

export const STALLED_TEXT = 'Stalled — the run stopped filing stages. Press Start to resume.';
export const FROZEN_TOOLTIP = 'This dossier is frozen — a red-flag event invalidated the verdict';

/** The step shown while running: never past 10, though a run may take 12 turns. */
export const shownStep = (turns: number, completed: number): number => Math.min(turns > 0 ? turns : completed + 1, 10);

export function runPanelView(input: RunPanelInput): RunPanelView {
  const { run, rows } = input;
  const running = isActivePhase(run.phase);
  const completed = rows.filter(isComplete).length;
  const next = nextStage(rows);
  const state: PanelState = running
    ? 'running'
    : completed === rows.length
      ? 'finished'
      : run.stalled || run.phase === 'stopped' || run.phase === 'stalled' || completed > 0
        ? 'stalled'
        : 'notStarted';

  const title = input.frozen
    ? 'Frozen dossier'
    : { running: 'Research in progress', finished: 'Filed stage record', stalled: 'Research stopped', notStarted: 'Ready to begin' }[state];

  const nextName = next ? stageShortName(next) : '';
  let subtitle: string;
  if (state === 'running') {
    subtitle =
      run.phase === 'waiting'
        ? 'Waiting for the current turn to finish'
        : `${stageShortName(run.activeStage ?? next ?? '')} · step ${shownStep(input.turns, completed)} of 10 (9 stages + audit)`;
  } else if (state === 'notStarted') subtitle = `Not started · next stage: ${nextName}`;
  else if (state === 'stalled') subtitle = `Stopped at ${nextName} · idle ${idleText(input.updatedTs, input.nowMs)}`;
  else subtitle = "Review each stage's evidence and coverage below.";

  let button: RunPanelView['button'] = null;
  const frozenTitle = input.frozen ? FROZEN_TOOLTIP : `Continue this dossier from ${nextName}`;
  if (state === 'running') button = { label: 'Stop', action: 'stop', disabled: false, title: 'Finish the current stage, then stop' };
  else if (state !== 'finished') {
    if (input.pendingPrompts.length > 0) button = { label: 'Supply evidence', action: 'evidence', disabled: input.frozen, title: frozenTitle };
    else if (input.briefIncomplete) button = { label: 'Complete brief', action: 'brief', disabled: input.frozen, title: frozenTitle };
    else button = { label: state === 'stalled' ? 'Resume' : 'Start', action: 'start', disabled: input.frozen, title: frozenTitle };
  }

  const cursor = running ? (run.activeStage ?? next ?? undefined) : (next ?? rows[rows.length - 1]?.key);
  const evidenceLine = !running && input.pendingPrompts.length > 0 ? `Evidence needed: ${input.pendingPrompts[0]}` : null;
  // A refused start (the slot is taken) leaves the phase as it was; its error still shows.
  let errorLine: string | null = null;
  if (!running && run.error !== null) errorLine = run.error;
  else if (state === 'stalled') errorLine = STALLED_TEXT;
  return { state, title, subtitle, button, cursor, evidenceLine, errorLine };
}

/** The supply-data tooltip, with the key's label on this platform. */
export const supplyDataTooltip = (): string =>
  `Inspect and answer this dossier\u2019s evidence requests (${shortcutLabel('⌘⌥I')})`;
