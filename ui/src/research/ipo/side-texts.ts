// Texts and answer readings of the IPO side column.
import { isRecord, readText } from './readers';

export const IPO_SIDE_TEXTS = {
  discoveryFailed: 'Discovery failed.',
  openFailed: 'The IPO workspace could not be opened.',
} as const;

export const IPO_CURRENT_KEY = ['ipo', 'current'] as const;
export const IPO_LIST_KEY = ['ipo', 'list'] as const;
export const IPO_CURRENT_FRESH_MS = 60_000;

function errorMessage(answer: Record<string, unknown>): string | null {
  const error = answer['error'];
  return isRecord(error) ? readText(error, ['message'], true) : null;
}

/** Why a discovery was refused: `detail`, the error's message, else the fixed text. */
export function discoveryRefusal(answer: Record<string, unknown>): string | null {
  if (answer['ok'] !== false) return null;
  return readText(answer, ['detail'], true) ?? errorMessage(answer) ?? IPO_SIDE_TEXTS.discoveryFailed;
}

/** The offering id an open answered with, or the notice when it gave none. */
export function openedOffering(answer: Record<string, unknown>): { id: string } | { notice: string } {
  const offering = answer['offering'];
  const id = isRecord(offering) ? readText(offering, ['id'], true) : null;
  if (id !== null && id.trim() !== '') return { id };
  return { notice: errorMessage(answer) ?? readText(answer, ['detail'], true) ?? IPO_SIDE_TEXTS.openFailed };
}

/** "NSE · 09:30" from the registry time in the computer's zone; an unreadable time is shown as given. */
export function currentSubtitle(registryAsOf: string | null | undefined): string | null {
  if (!registryAsOf) return null;
  const at = new Date(registryAsOf);
  if (Number.isNaN(at.getTime())) return `NSE · ${registryAsOf}`;
  const two = (n: number) => String(n).padStart(2, '0');
  return `NSE · ${two(at.getHours())}:${two(at.getMinutes())}`;
}
