import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { StatementsAnswer } from '../../ops/schemas/research';
import { StatementsSheet } from './StatementsSheet';

const ops = vi.hoisted(() => ({ ingestStatements: vi.fn() }));
vi.mock('../../ops/research-ops', () => ({ researchOps: ops }));

function show() {
  const client = new QueryClient();
  render(
    <QueryClientProvider client={client}>
      <StatementsSheet open subject="INFY" onClose={() => {}} />
    </QueryClientProvider>,
  );
}

const fill = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const write = () => screen.getByRole('button', { name: 'Write' }) as HTMLButtonElement;

beforeEach(() => ops.ingestStatements.mockReset());

describe('the statements sheet', () => {
  it('asks for a source label before sending anything', () => {
    show();
    fill('Statements (CSV)', 'period,statement,totalRevenue\nFY24,income,1');
    fireEvent.click(screen.getByRole('button', { name: 'Preview' }));
    expect(screen.getByRole('alert').textContent).toBe('A source label is required — name the document and page these figures come from.');
    expect(ops.ingestStatements).not.toHaveBeenCalled();
  });

  it.each([
    ['a 400 refusal', 400, { ok: false, errors: ['Row 3: FY2x is not a fiscal year.'], error_code: 'unreadable_period' }, 'Row 3: FY2x is not a fiscal year.'],
    ['an answer without ok', 200, { errors: [], error_code: 'bad_request', detail: 'CSV has no header row.' }, null],
  ])('keeps Write shut after %s', async (_case, status, body, alert) => {
    ops.ingestStatements.mockResolvedValue({ status, data: StatementsAnswer.parse(body) });
    show();
    fill('Statements (CSV)', 'period,statement,totalRevenue\nFY2x,income,1');
    fill('Source label (required)', 'AR');
    fireEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await screen.findByRole('heading', { name: 'Preview — nothing has been written yet' });
    expect(write().disabled).toBe(true);
    expect(screen.queryByRole('alert')?.textContent ?? null).toBe(alert);
  });
});
