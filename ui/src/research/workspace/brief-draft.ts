// The brief being written: the edge sentence, the chosen suggestions and the
// falsifiers written by hand.
import type { BriefRequest } from '../../ops/research-ops';

export interface BriefDraft {
  edge: string;
  chosen: readonly string[];
  written: readonly string[];
}

/** Every falsifier the brief would send: chosen suggestions, then written ones. */
export const draftFalsifiers = (draft: BriefDraft): string[] => [...draft.chosen, ...draft.written];

/** Adds a written falsifier, unless it is blank or already among the falsifiers. */
export function addWritten(draft: BriefDraft, text: string): BriefDraft {
  const trimmed = text.trim();
  if (trimmed === '' || draftFalsifiers(draft).includes(trimmed)) return draft;
  return { ...draft, written: [...draft.written, trimmed] };
}

export function toggleChosen(draft: BriefDraft, text: string): BriefDraft {
  const chosen = draft.chosen.includes(text) ? draft.chosen.filter((item) => item !== text) : [...draft.chosen, text];
  return { ...draft, chosen };
}

export const canFile = (draft: BriefDraft): boolean => draft.edge.trim() !== '' && draftFalsifiers(draft).length >= 3;

/** The request of "File brief" (approved) or "Skip — record the gap" (an override). */
export function briefRequest(subject: string, draft: BriefDraft, approved: boolean): BriefRequest {
  return { subject, question: draft.edge.trim(), falsifiers: draftFalsifiers(draft), approved, override: !approved };
}
