import { fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Stage } from '../../ops/schemas/research';
import { stageRows } from '../stages';
import { StageRecord, type StageRecordProps } from './StageRecord';

const NOW = Date.UTC(2026, 2, 2, 4, 30);
const records = [
  Stage.parse({ key: 'mandate', status: 'complete', coverage: 0.876, coverage_filled: 7, coverage_required: 8, completed_ts: NOW / 1000 - 3600, findings_json: '{}' }),
  Stage.parse({ stage_key: 'industry', status: 'partial', coverage: 0.5, findings_json: { five_forces: { rivalry: 3.6, buyer_power: 1.4 } } }),
  Stage.parse({
    key: 'valuation',
    status: 'complete',
    findings_json: JSON.stringify({ upside_pct: 12.345, verdict: '<img src=x onerror=alert(1)>', fair_value_range: { bear: 80, base: 100, bull: 120 } }),
  }),
];

function Harness(props: Partial<StageRecordProps>) {
  const [expanded, setExpanded] = useState<string | null>(null);
  return <StageRecord rows={stageRows(records)} stages={records} locked={false} frozen={false} expanded={expanded} onExpand={setExpanded} onRedo={() => undefined} nowMs={NOW} {...props} />;
}

describe('stage record', () => {
  it('names each toggle with its status and keeps one row open at a time', () => {
    render(<Harness />);
    const list = screen.getByRole('list', { name: 'Filed stages' });
    expect(within(list).getAllByRole('listitem')).toHaveLength(9);
    const mandate = screen.getByRole('button', { name: '1 · Mandate & Identity, complete' });
    const industry = screen.getByRole('button', { name: '2 · Industry & Position, filed with gaps' });
    expect(screen.getByRole('button', { name: '3 · Moat & Durability, not started' })).toBeTruthy();

    fireEvent.click(mandate);
    expect(mandate.getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByText('No findings recorded yet.')).toBeTruthy();
    expect(screen.getByText('Filed stage')).toBeTruthy();
    expect(screen.getByText('7 of 8 supported')).toBeTruthy();

    fireEvent.click(industry);
    expect(mandate.getAttribute('aria-expanded')).toBe('false');
    expect(industry.getAttribute('aria-expanded')).toBe('true');
    expect(screen.queryByText('No findings recorded yet.')).toBeNull();
    fireEvent.click(industry);
    expect(industry.getAttribute('aria-expanded')).toBe('false');
  });

  it('shows coverage with its tooltip', () => {
    render(<Harness />);
    expect(screen.getByText('88%').getAttribute('title')).toBe('7 of 8 schema fields filled with supported evidence');
    expect(screen.getByText('50%').getAttribute('title')).toBe('Schema fields filled with supported evidence');
  });

  it('draws the five-forces bars from the digit shown', () => {
    const { container } = render(<Harness expanded="industry" />);
    const forces = [...container.querySelectorAll('.finding-force')].map((row) => [
      row.querySelector('.finding-force-wording')!.textContent,
      (row.querySelector('.finding-force-fill') as HTMLElement).style.width,
      row.querySelector('.finding-force-fill')!.className,
    ]);
    expect(forces).toEqual([
      ['Moderate (4)', '80%', 'finding-force-fill tone-loss'],
      ['Weak (1)', '20%', 'finding-force-fill tone-gain'],
    ]);
    expect(screen.getByRole('region', { name: 'Five forces' })).toBeTruthy();
  });

  it('renders worker text as text', () => {
    const { container } = render(<Harness expanded="valuation" />);
    expect(screen.getByText('Upside to base').parentElement!.textContent).toBe('Upside to base12.3%');
    expect(screen.getByText('<img src=x onerror=alert(1)>')).toBeTruthy();
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('.range-bar-base')).toBeTruthy();
  });

  it.each([
    ['idle', { locked: false, frozen: false }, false, 'Re-run 1 · Mandate & Identity; the other stages and fetched documents are kept'],
    ['run active', { locked: true, frozen: false }, true, 'Re-run 1 · Mandate & Identity; the other stages and fetched documents are kept'],
    ['frozen', { locked: true, frozen: true }, true, 'Frozen \u2014 red-flag event invalidated this verdict'],
  ])('redo when %s', (_name, props, disabled, title) => {
    render(<Harness {...props} />);
    const redo = screen.getByRole('button', { name: 'Re-run 1 · Mandate & Identity' }) as HTMLButtonElement;
    expect(redo.disabled).toBe(disabled);
    expect(redo.title).toBe(title);
    expect(screen.queryByRole('button', { name: 'Re-run 3 · Moat & Durability' })).toBeNull();
  });

  it('spins on the stage being redone and locks the others until the redo settles', async () => {
    let settle = () => {};
    const onRedo = vi.fn(() => new Promise<void>((resolve) => (settle = resolve)));
    render(<Harness onRedo={onRedo} />);
    fireEvent.click(screen.getByRole('button', { name: 'Re-run 6 · Valuation' }));
    expect(await screen.findByRole('status', { name: 'Reopening the stage' })).toBeTruthy();
    expect(onRedo).toHaveBeenCalledWith('valuation');
    expect((screen.getByRole('button', { name: 'Re-run 1 · Mandate & Identity' }) as HTMLButtonElement).disabled).toBe(true);
    settle();
    await vi.waitFor(() => expect((screen.getByRole('button', { name: 'Re-run 1 · Mandate & Identity' }) as HTMLButtonElement).disabled).toBe(false));
    expect(screen.queryByRole('status', { name: 'Reopening the stage' })).toBeNull();
  });

  it('shows an abstained stage', () => {
    const abstained = [Stage.parse({ key: 'moat', status: 'insufficient_data', findings_json: { status: 'insufficient_data', gaps: [{ field: 'rating', reason: 'No filings' }] } })];
    render(<StageRecord rows={stageRows(abstained)} stages={abstained} locked={false} frozen={false} expanded="moat" onExpand={() => undefined} onRedo={() => undefined} />);
    const box = screen.getByRole('group', { name: 'Stage abstained \u2014 insufficient data' });
    expect(within(box).getByText('rating')).toBeTruthy();
    expect(screen.getByText('insufficient data')).toBeTruthy();
  });
});
