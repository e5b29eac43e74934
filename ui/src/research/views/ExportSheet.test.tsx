import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { BridgeError } from '../../core/bridge-error';
import { ResearchReportAnswer } from '../../ops/schemas/research';
import { appStore, INITIAL_FIELDS } from '../../store/app-store';
import { ExportSheet } from './ExportSheet';

const ops = vi.hoisted(() => ({ requestResearchReport: vi.fn() }));
vi.mock('../../ops/operations', () => ({ operations: ops }));

const report = (fields: Record<string, unknown>) => ResearchReportAnswer.parse({ ok: true, path: '/home/user/reports/INFY.pdf', bytes: 284_113, pages: 14, ...fields });

beforeEach(() => {
  appStore.setState({ ...INITIAL_FIELDS, conn: 'connected' });
  ops.requestResearchReport.mockReset();
});

describe('export sheet', () => {
  it('delivers on request, reports a failed delivery and offers to export again', async () => {
    ops.requestResearchReport.mockResolvedValue(report({ delivery: { ok: false, delivered: false, channel: 'telegram' } }));
    render(<ExportSheet open subject="INFY" onClose={() => {}} />);
    screen.getByRole('dialog', { name: 'Export INFY' });
    expect(screen.getByText('The PDF is written to the data directory only — nothing leaves this computer.')).toBeTruthy();
    fireEvent.click(screen.getByRole('switch', { name: 'Deliver via Telegram' }));
    expect(screen.getByText('The gateway pushes the PDF to your Telegram chat.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Build PDF' }));
    expect(await screen.findByText('Delivery failed: unknown')).toBeTruthy();
    expect(ops.requestResearchReport).toHaveBeenCalledWith('INFY', true);
    expect(['INFY.pdf', '/home/user/reports/INFY.pdf', '277 KB', '14p'].map((text) => screen.queryByText(text) !== null)).toEqual([true, true, true, true]);
    expect(screen.getByRole('button', { name: 'Re-export' })).toBeTruthy();
  });

  it.each([
    ['a refused export', () => Promise.resolve(report({ ok: false, detail: 'No filed stages to export.' })), 'No filed stages to export.'],
    ['a failed request', () => Promise.reject(new BridgeError('transport', 'The core is not running.')), 'The core is not running.'],
  ])('shows %s and keeps "Build PDF"', async (_name, answer, text) => {
    ops.requestResearchReport.mockImplementation(answer);
    render(<ExportSheet open subject="INFY" onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Build PDF' }));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(ops.requestResearchReport).toHaveBeenCalledWith('INFY', false);
    expect(screen.getByRole('button', { name: 'Build PDF' })).toBeTruthy();
  });

  it('drops an answer that arrives after the sheet closed, and starts over when opened again', async () => {
    let answer!: (value: ResearchReportAnswer) => void;
    ops.requestResearchReport.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const onClose = vi.fn();
    const view = render(<ExportSheet open subject="INFY" onClose={onClose} />);
    fireEvent.click(screen.getByRole('button', { name: 'Build PDF' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    view.rerender(<ExportSheet open={false} subject="INFY" onClose={onClose} />);
    view.rerender(<ExportSheet open subject="INFY" onClose={onClose} />);
    await act(async () => answer(report({})));
    expect(screen.queryByText('INFY.pdf')).toBeNull();
    expect((screen.getByRole('button', { name: 'Build PDF' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('cannot build while the engine is away', () => {
    appStore.setState({ conn: 'disconnected' });
    render(<ExportSheet open subject="INFY" onClose={() => {}} />);
    expect((screen.getByRole('button', { name: 'Build PDF' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('export sheet focus', () => {
  it('gives the focus back to the button once the export ends', async () => {
    let answer!: (value: ResearchReportAnswer) => void;
    ops.requestResearchReport.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    render(<ExportSheet open subject="INFY" onClose={() => {}} />);
    const build = screen.getByRole('button', { name: 'Build PDF' });
    build.focus();
    fireEvent.click(build);
    // The busy button holds on to the focus: a disabled one would lose it in the browser.
    expect([document.activeElement, build.hasAttribute('disabled'), build.getAttribute('aria-disabled')]).toEqual([build, false, 'true']);
    await act(async () => answer(report({})));
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Re-export' }));
  });
});
