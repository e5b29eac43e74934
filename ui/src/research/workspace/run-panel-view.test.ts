import { describe, expect, it } from 'vitest';
import type { RunState } from '../run/run-controller';
import { stageRows } from '../stages';
import type { Stage } from '../../ops/schemas/research';
import { runPanelView, STALLED_TEXT, type RunPanelInput } from './run-panel-view';

const NOW = Date.UTC(2026, 2, 13, 12, 0, 0);
const complete = (count: number): Stage[] =>
  ['mandate', 'industry', 'moat', 'financials', 'management', 'valuation', 'premortem', 'catalysts', 'synthesis']
    .slice(0, count)
    .map((key) => ({ key, status: 'complete' }) as Stage);
const run = (patch: Partial<RunState> = {}): RunState => ({ phase: 'idle', activeStage: null, stalled: false, error: null, ...patch });

function view(patch: Partial<RunPanelInput> & { done?: number }) {
  const { done = 0, ...rest } = patch;
  return runPanelView({
    run: run(),
    turns: 0,
    rows: stageRows(complete(done)),
    frozen: false,
    briefIncomplete: false,
    pendingPrompts: [],
    updatedTs: NOW / 1000 - 45 * 60,
    nowMs: NOW,
    ...rest,
  });
}

describe('the run panel', () => {
  it.each([
    ['not started', {}, 'Ready to begin', 'Not started · next stage: Mandate', 'Start', null],
    ['part done', { done: 2 }, 'Research stopped', 'Stopped at Moat · idle 45m', 'Resume', STALLED_TEXT],
    ['stopped with an error', { done: 2, run: run({ phase: 'error', error: 'Broke.' }) }, 'Research stopped', 'Stopped at Moat · idle 45m', 'Resume', 'Broke.'],
    ['first turn', { run: run({ phase: 'running', activeStage: 'mandate' }), turns: 1 }, 'Research in progress', 'Mandate · step 1 of 10 (9 stages + audit)', 'Stop', null],
    ['turn not yet counted', { done: 2, run: run({ phase: 'running' }) }, 'Research in progress', 'Moat · step 3 of 10 (9 stages + audit)', 'Stop', null],
    ['turn 12, clamped', { done: 8, run: run({ phase: 'auditing', activeStage: 'synthesis' }), turns: 12 }, 'Research in progress', 'Synthesis · step 10 of 10 (9 stages + audit)', 'Stop', null],
    ['refused a start', { run: run({ error: 'Slot taken.' }) }, 'Ready to begin', 'Not started · next stage: Mandate', 'Start', 'Slot taken.'],
    ['waiting', { run: run({ phase: 'waiting' }), turns: 1 }, 'Research in progress', 'Waiting for the current turn to finish', 'Stop', null],
    ['finished', { done: 9 }, 'Filed stage record', "Review each stage's evidence and coverage below.", null, null],
    ['frozen', { done: 1, frozen: true }, 'Frozen dossier', 'Stopped at Industry · idle 45m', 'Resume', STALLED_TEXT],
  ] as const)('%s', (_name, input, title, subtitle, button, errorLine) => {
    const shown = view(input as Partial<RunPanelInput> & { done?: number });
    expect([shown.title, shown.subtitle, shown.button?.label ?? null, shown.errorLine]).toEqual([title, subtitle, button, errorLine]);
  });

  it('asks for evidence, then for the brief, before Start, and locks a frozen dossier', () => {
    expect(view({ pendingPrompts: ['Top five clients (%)'], briefIncomplete: true })).toMatchObject({
      button: { label: 'Supply evidence', action: 'evidence' },
      evidenceLine: 'Evidence needed: Top five clients (%)',
    });
    expect(view({ briefIncomplete: true }).button).toMatchObject({ label: 'Complete brief', action: 'brief' });
    expect(view({ frozen: true }).button).toEqual({
      label: 'Start',
      action: 'start',
      disabled: true,
      title: 'This dossier is frozen — a red-flag event invalidated the verdict',
    });
    expect(view({ done: 3 }).button?.title).toBe('Continue this dossier from Financial Quality');
  });

  it('puts the rail cursor on the active stage, else the next, else the last', () => {
    expect(view({ run: run({ phase: 'running', activeStage: 'moat' }) }).cursor).toBe('moat');
    expect(view({ done: 4 }).cursor).toBe('management');
    expect(view({ done: 9 }).cursor).toBe('synthesis');
  });
});
