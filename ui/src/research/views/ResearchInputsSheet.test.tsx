import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { appStore, INITIAL_FIELDS } from '../../store/app-store';
import { ResearchInputsSheet } from './ResearchInputsSheet';

const ops = vi.hoisted(() => ({ researchInputs: vi.fn(), submitResearchInput: vi.fn() }));
vi.mock('../../ops/research-ops', () => ({ researchOps: ops }));

const REQUESTS = {
  ok: true,
  inputs: [
    { input_id: 7, subject: 'INFY', kind: 'value', field: 'capex', prompt: 'Capital expenditure FY25 (₹ cr)', accepts: ['number'] },
    { input_id: 8, subject: 'INFY', kind: 'value', field: 'debt', prompt: 'Gross debt FY25 (₹ cr)' },
  ],
};

function show(props: { subject?: string; field?: string }, cached?: unknown) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  if (cached) client.setQueryData(['research', 'inputs', 'INFY'], cached);
  return render(
    <QueryClientProvider client={client}>
      <ResearchInputsSheet open onClose={() => {}} {...props} />
    </QueryClientProvider>,
  );
}

beforeEach(() => {
  appStore.setState({ ...INITIAL_FIELDS, conn: 'connected' });
  for (const fn of Object.values(ops)) fn.mockReset();
});

describe('the evidence requests sheet', () => {
  it('lists only the requests of the field asked for', async () => {
    ops.researchInputs.mockResolvedValue(REQUESTS);
    show({ subject: 'INFY', field: 'debt' });
    const list = await screen.findByRole('list', { name: 'Evidence requests' });
    expect(within(list).getAllByRole('listitem').map((item) => item.getAttribute('aria-label'))).toEqual(['Gross debt FY25 (₹ cr)']);
    expect(screen.getByText('Requested evidence: debt')).toBeTruthy();
    expect(screen.getByRole('dialog', { name: 'Research inputs — INFY' })).toBeTruthy();
    expect(ops.researchInputs.mock.calls[0]?.[0]).toEqual({ subject: 'INFY' });
  });

  it.each([
    ['without saved requests', undefined, 'Could not load evidence requests. Try again.'],
    ['with saved requests kept on screen', REQUESTS, 'Showing saved requests. Could not load evidence requests. Try again.'],
  ])('says a failed load %s, with Retry', async (_case, cached, text) => {
    ops.researchInputs.mockRejectedValue(new Error('Could not load evidence requests. Try again.'));
    show({ subject: 'INFY' }, cached);
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe(`${text}Retry`);
    expect(screen.queryAllByRole('listitem')).toHaveLength(cached ? 2 : 0);
    ops.researchInputs.mockResolvedValue({ ok: true, inputs: [] });
    fireEvent.click(within(alert).getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('No pending requests')).toBeTruthy();
  });

  it('asks nothing of an offline engine, and says so', () => {
    appStore.setState({ conn: 'disconnected' });
    show({});
    expect(screen.getByText('Engine offline. Reconnect to load evidence requests.')).toBeTruthy();
    expect(screen.getByRole('dialog', { name: 'Research inputs' })).toBeTruthy();
    expect(ops.researchInputs).not.toHaveBeenCalled();
  });

  it('keeps the form and its value when the core refuses it, in the core’s terms', async () => {
    ops.researchInputs.mockResolvedValue(REQUESTS);
    ops.submitResearchInput.mockResolvedValue({ status: 400, data: { ok: false, error_code: 'price_must_be_positive', detail: 'price <= 0' } });
    show({ subject: 'INFY', field: 'capex' });
    fireEvent.click(await screen.findByRole('button', { name: 'Answer' }));
    fireEvent.change(screen.getByLabelText('Value'), { target: { value: '-5' } });
    fireEvent.change(screen.getByLabelText('Source label (required)'), { target: { value: 'AR FY25' } });
    fireEvent.click(screen.getByRole('button', { name: 'Submit value' }));
    expect((await screen.findByRole('alert')).textContent).toBe('A price must be greater than zero.');
    expect((screen.getByLabelText('Value') as HTMLInputElement).value).toBe('-5');
    expect(ops.submitResearchInput.mock.calls[0]?.[0]).toMatchObject({ input_id: 7, mode: 'value', value: -5, source_label: 'AR FY25' });
  });
});
