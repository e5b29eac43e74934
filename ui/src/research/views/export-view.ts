// Pure rules of the export sheet: the file name of the written PDF and the
// lines that report an export.
import { formatNumber } from '../../format/numbers';
import type { ResearchReportAnswer } from '../../ops/schemas/research';

export const DELIVER_LEDE = 'The gateway pushes the PDF to your Telegram chat.';
export const LOCAL_LEDE = 'The PDF is written to the data directory only — nothing leaves this computer.';

/** The last segment of the path after "/" or "\", else "dossier.pdf". */
export function exportFileName(path: string | null | undefined): string {
  const segments = (path ?? '').split(/[/\\]/);
  return segments[segments.length - 1] || 'dossier.pdf';
}

export type ExportOutcome =
  | { ok: true; path: string | null; fileName: string; size: string; pages: string; delivery: { delivered: boolean; text: string } | null }
  | { ok: false; text: string };

/** What an export answered; `deliver` is what the request asked for. */
export function exportOutcome(answer: ResearchReportAnswer, deliver: boolean): ExportOutcome {
  if (answer.ok !== true) return { ok: false, text: answer.detail || answer.error_code || 'Export failed.' };
  const delivery = answer.delivery;
  let delivered: { delivered: boolean; text: string } | null = null;
  if (delivery?.delivered === true) delivered = { delivered: true, text: `Delivered via ${delivery.channel || 'telegram'}` };
  else if (deliver) delivered = { delivered: false, text: `Delivery failed: ${delivery?.error || 'unknown'}` };
  return {
    ok: true,
    path: answer.path ?? null,
    fileName: exportFileName(answer.path),
    size: typeof answer.bytes === 'number' ? `${formatNumber(answer.bytes / 1024, 0)} KB` : '—',
    pages: typeof answer.pages === 'number' ? `${answer.pages}p` : '—',
    delivery: delivered,
  };
}
