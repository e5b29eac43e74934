import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { BridgeError } from '../../core/bridge-error';
import { ValuationAnswer } from '../../ops/schemas/research';
import { appStore, INITIAL_FIELDS } from '../../store/app-store';
import { ValuationCalculations } from './ValuationCalculations';

const ops = vi.hoisted(() => ({ researchValuation: vi.fn() }));
vi.mock('../../ops/operations', () => ({ operations: ops }));

function show() {
  const client = new QueryClient();
  render(
    <QueryClientProvider client={client}>
      <ValuationCalculations subject="INFY" />
    </QueryClientProvider>,
  );
  return client;
}

beforeEach(() => {
  appStore.setState({ ...INITIAL_FIELDS, conn: 'connected' });
  ops.researchValuation.mockReset();
});

describe('core valuation', () => {
  it('shows a skeleton, then the blocks in order of name under the foot', async () => {
    let answer!: (value: ValuationAnswer) => void;
    ops.researchValuation.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const client = show();
    expect(screen.getByRole('status', { name: 'Fetching valuation blocks' })).toBeTruthy();
    answer(ValuationAnswer.parse({ ok: true, screens: { pe_band: { value: 1760, low: 1400, median: 1750, high: 2050 }, epv: { missing: ['maintenance_capex'] } } }));
    const list = await screen.findByRole('list', { name: 'Valuation blocks' });
    expect(within(list).getAllByRole('listitem').map((item) => item.textContent)).toEqual(['epvabstainedneeds: maintenance_capex', 'pe band1,400.00 – 1,750.00 – 2,050.00']);
    expect(screen.getByText('computed by the core')).toBeTruthy();
    expect(screen.getByText(/^Arithmetic over stored statements/)).toBeTruthy();
    expect(ops.researchValuation).toHaveBeenCalledWith('INFY');
    expect(client.getQueryState(['research', 'valuation', 'INFY'])?.status).toBe('success');
  });

  it('does not retry a failed read by itself, and Retry reads again', async () => {
    ops.researchValuation.mockRejectedValueOnce(new BridgeError('transport', 'The engine stopped answering.'));
    ops.researchValuation.mockResolvedValueOnce(ValuationAnswer.parse({ ok: true, screens: {} }));
    show();
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Could not load valuation blocks. The engine stopped answering.');
    expect(ops.researchValuation).toHaveBeenCalledTimes(1);
    fireEvent.click(within(alert).getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('The core returned no valuation blocks for this subject.')).toBeTruthy();
  });

  it('reads nothing while the engine is away', () => {
    appStore.setState({ conn: 'connecting' });
    show();
    expect(screen.getByRole('alert').textContent).toContain('The engine is unavailable. Reconnect, then retry the valuation read.');
    expect((screen.getByRole('button', { name: 'Retry' }) as HTMLButtonElement).disabled).toBe(true);
    expect(ops.researchValuation).not.toHaveBeenCalled();
  });
});
