import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { appStore, INITIAL_FIELDS } from '../../store/app-store';
import { MacroSheet } from './MacroSheet';
import { PositionCalculatorsSheet } from './PositionCalculatorsSheet';

const ops = vi.hoisted(() => ({ recordMacroSheet: vi.fn(), planningCatalog: vi.fn(), planningCompute: vi.fn() }));
vi.mock('../../ops/operations', () => ({ operations: ops }));

function show(sheet: ReactNode) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(<QueryClientProvider client={client}>{sheet}</QueryClientProvider>);
}

beforeEach(() => {
  appStore.setState({ ...INITIAL_FIELDS, conn: 'connected' });
  for (const fn of Object.values(ops)) fn.mockReset();
});

describe('macro sheet', () => {
  const fill = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

  it('refuses a non-number without sending, then sends the later of two rows as a number', async () => {
    ops.recordMacroSheet.mockResolvedValue({
      status: 200,
      data: { ok: true, set: { repo_rate: 6.25, crr: 0.000012345 }, failed: { usdinr: 'not in the text' }, satisfies_required_source_for: ['banks'], still_unset: { banks: ['crr', 'slr'] }, note: 'Recorded.' },
    });
    show(<MacroSheet open subject="INFY" onClose={() => {}} />);
    fill('Value for repo_rate', 'abc');
    fireEvent.click(screen.getByRole('button', { name: 'Save sheet' }));
    expect(screen.getByRole('alert').textContent).toBe('repo_rate: "abc" is not a number.');
    expect(ops.recordMacroSheet).not.toHaveBeenCalled();

    fill('Value for repo_rate', '6.50');
    fireEvent.click(screen.getByRole('button', { name: 'Add driver' }));
    fireEvent.change(screen.getAllByLabelText('Value for repo_rate')[1]!, { target: { value: '6.25' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save sheet' }));
    expect(screen.getByRole('alert').textContent).toMatch(/^Paste the sentence or table/);
    expect(ops.recordMacroSheet).not.toHaveBeenCalled();

    fill('Source host (required)', '  rbi.org.in ');
    fill('As of (required)', '2026-03-01');
    fill('Source label (required)', ' Policy ');
    fill('Paste the source text (required)', 'The repo rate is 6.25 per cent.');
    fireEvent.click(screen.getByRole('button', { name: 'Save sheet' }));
    const answer = await screen.findByRole('region', { name: 'Macro sheet answer' });
    expect(ops.recordMacroSheet.mock.calls[0]).toEqual([
      { subject: 'INFY', source_host: 'rbi.org.in', source_label: 'Policy', as_of: '2026-03-01', drivers: { repo_rate: 6.25 }, text: 'The repo rate is 6.25 per cent.' },
    ]);
    expect(within(answer).getByText('Set: crr = 1.2345e-05 · repo_rate = 6.25')).toBeTruthy();
    expect(within(answer).getByText('usdinr: not in the text')).toBeTruthy();
    expect(within(answer).getByText('Satisfies the required-source gate for: banks')).toBeTruthy();
    expect(within(answer).getByText('banks: crr, slr')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows a refusal in the core’s terms beside the answer, keeping the form', async () => {
    ops.recordMacroSheet.mockResolvedValue({ status: 400, data: { ok: false, error_code: 'no_dossier', failed: { repo_rate: 'missing' } } });
    show(<MacroSheet open subject="TCS" onClose={() => {}} />);
    fill('Value for repo_rate', '6.5');
    fill('Paste the source text (required)', 'repo 6.5');
    fireEvent.click(screen.getByRole('button', { name: 'Save sheet' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'No open dossier for this subject — open it in Research first. The macro values themselves are then shared by every dossier.',
    );
    expect(screen.getByText('repo_rate: missing')).toBeTruthy();
    expect((screen.getByLabelText('Value for repo_rate') as HTMLInputElement).value).toBe('6.5');
  });
});

describe('position calculators', () => {
  it('lists a catalog op without a form read-only, computes, and titles a refusal', async () => {
    ops.planningCatalog.mockResolvedValue({ ok: true, ops: ['reconcile_size', 'kelly_fraction', 'var_estimate'], note: 'Arithmetic only.', lite_position_cap_pct: 4 });
    ops.planningCompute.mockResolvedValueOnce({ status: 200, data: { ok: true, op: 'kelly_fraction', x: 0.000012345, y: 1234567, stop_based: { a: 1 } } });
    ops.planningCompute.mockResolvedValueOnce({ status: 400, data: { ok: false, error_code: 'bad_input', detail: '<b>win_prob</b> must be below 1.' } });
    const view = show(<PositionCalculatorsSheet open onClose={() => {}} />);
    await screen.findByText('Arithmetic only.');
    const select = screen.getByLabelText('Calculator') as HTMLSelectElement;
    expect([...select.options].map((option) => option.text)).toEqual(['Kelly fraction', 'Reconcile size']);
    expect(select.value).toBe('reconcile_size');
    expect(screen.getByText('ALSO ON THE CORE — READ-ONLY HERE').nextElementSibling?.textContent).toBe('var_estimate');
    expect(screen.getByText('Lite path (4% cap; no averaging down)')).toBeTruthy();

    fireEvent.change(select, { target: { value: 'kelly_fraction' } });
    expect(screen.queryByLabelText('Account')).toBeNull();
    fireEvent.change(screen.getByLabelText('Win probability (0–1)'), { target: { value: '0.6' } });
    fireEvent.click(screen.getByRole('button', { name: 'Compute' }));
    const result = await screen.findByRole('region', { name: 'Calculator result' });
    expect(ops.planningCompute.mock.calls[0]).toEqual(['kelly_fraction', { op: 'kelly_fraction', win_prob: 0.6, win_loss_ratio: 1.5 }]);
    expect(within(result).getByRole('heading').textContent).toBe('Result');
    expect(within(result).getByText('1.2345e-05')).toBeTruthy();
    expect(within(result).getByText('1.23457e+06')).toBeTruthy();
    expect(within(result).queryByText('stop based')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Compute' }));
    await within(result).findByText('<b>win_prob</b> must be below 1.');
    expect(within(result).getByRole('heading').textContent).toBe('Refused');
    expect(view.container.ownerDocument.querySelector('.sheet b')).toBeNull();
  });

  it('shows a failed request as an alert and clears the result', async () => {
    ops.planningCatalog.mockRejectedValue(new Error('offline'));
    ops.planningCompute.mockResolvedValueOnce({ status: 200, data: { ok: true, shares: 125 } });
    ops.planningCompute.mockRejectedValueOnce(new Error('The research core is still starting.'));
    show(<PositionCalculatorsSheet open onClose={() => {}} />);
    expect((screen.getByLabelText('Calculator') as HTMLSelectElement).options).toHaveLength(11);
    fireEvent.click(screen.getByRole('button', { name: 'Compute' }));
    await screen.findByRole('region', { name: 'Calculator result' });
    fireEvent.click(screen.getByRole('button', { name: 'Compute' }));
    expect((await screen.findByRole('alert')).textContent).toBe('The research core is still starting.');
    expect(screen.queryByRole('region', { name: 'Calculator result' })).toBeNull();
  });
});
