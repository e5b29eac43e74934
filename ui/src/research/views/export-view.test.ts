import { describe, expect, it } from 'vitest';
import { ResearchReportAnswer } from '../../ops/schemas/research';
import { exportFileName, exportOutcome } from './export-view';

describe('export', () => {
  it.each([
    ['/home/user/.local/share/corvane/reports/INFY.pdf', 'INFY.pdf'],
    ['C:\\Users\\asha\\reports\\TCS.pdf', 'TCS.pdf'],
    ['reports/mixed\\HDFC.pdf', 'HDFC.pdf'],
    ['/home/user/reports/', 'dossier.pdf'],
    ['', 'dossier.pdf'],
    [undefined, 'dossier.pdf'],
  ])('the file of %s is %s', (path, name) => {
    expect(exportFileName(path)).toBe(name);
  });

  const report = (fields: Record<string, unknown>) => ResearchReportAnswer.parse({ ok: true, path: '/r/INFY.pdf', bytes: 284_113, pages: 14, ...fields });
  it.each([
    ['delivered', { delivery: { delivered: true, channel: 'telegram' } }, true, 'Delivered via telegram'],
    ['delivered on an unnamed channel', { delivery: { delivered: true } }, false, 'Delivered via telegram'],
    ['asked, failed with a reason', { delivery: { delivered: false, error: 'chat not linked' } }, true, 'Delivery failed: chat not linked'],
    ['asked, failed without a reason', { delivery: { delivered: false } }, true, 'Delivery failed: unknown'],
    ['asked, no delivery record', {}, true, 'Delivery failed: unknown'],
    ['not asked', { delivery: { delivered: false } }, false, null],
  ])('%s', (_name, fields, deliver, line) => {
    const outcome = exportOutcome(report(fields), deliver);
    expect(outcome).toMatchObject({ ok: true, fileName: 'INFY.pdf', size: '277 KB', pages: '14p' });
    expect(outcome.ok && outcome.delivery ? outcome.delivery.text : null).toBe(line);
  });

  it.each([
    [{ ok: false, detail: 'No findings to export.', error_code: 'empty' }, 'No findings to export.'],
    [{ ok: false, error_code: 'renderer_missing' }, 'renderer_missing'],
    [{ path: '/r/x.pdf' }, 'Export failed.'],
  ])('a refused export reads its reason: %o', (body, text) => {
    expect(exportOutcome(ResearchReportAnswer.parse(body), true)).toEqual({ ok: false, text });
  });
});
