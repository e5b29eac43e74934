// What a dossier answer means for its workspace: the brief gate, whether the
// saved audit may be shown, whether the dossier is frozen, and the banners'
// texts. Pure functions of the answer.
import type { Prescreen, ResearchBrief, ResearchSubjectAnswer } from '../../ops/schemas/research';

const blank = (text: string | null | undefined): boolean => (text ?? '').trim() === '';

/** The brief's edge sentence: its own, else the research question, else the question. */
export function briefEdgeSentence(brief: ResearchBrief | undefined): string {
  return brief?.edge_sentence ?? brief?.research_question ?? brief?.question ?? '';
}

export interface BriefGate {
  satisfied: boolean;
  incomplete: boolean;
}

export function briefGate(brief: ResearchBrief | undefined): BriefGate {
  const falsifiers = brief?.falsifiers ?? [];
  const written = falsifiers.filter((text) => !blank(text)).length;
  const satisfied =
    brief?.approved === true ||
    brief?.complete === true ||
    brief?.overridden === true ||
    (!blank(briefEdgeSentence(brief)) && written >= 3);
  return { satisfied, incomplete: !satisfied && falsifiers.length < 3 };
}

/** The saved audit, when it belongs to this revision and this evidence; otherwise null. */
export function verifiedAudit(answer: ResearchSubjectAnswer | undefined) {
  const dossier = answer?.dossier;
  const audit = answer?.audit;
  if (!dossier || !audit) return null;
  if (audit.audit_status === 'stale' || audit.error_code === 'stale_audit_snapshot') return null;
  if (dossier.revision === undefined || audit.revision !== dossier.revision) return null;
  if (audit['dossier_id'] !== undefined && audit['dossier_id'] !== null && String(audit['dossier_id']) !== String(dossier.id)) return null;
  if (answer.audit_input_sha256 === undefined || answer.audit_input_sha256 !== audit.input_sha256) return null;
  return audit;
}

export function isFrozen(answer: ResearchSubjectAnswer | undefined): boolean {
  const dossier = answer?.dossier;
  return (
    dossier?.frozen === true ||
    dossier?.frozen_json !== undefined ||
    (answer?.frozen !== null && answer?.frozen !== undefined) ||
    dossier?.status === 'invalidated'
  );
}

/** The fast-kill banner, when the prescreen killed the subject. */
export function fastKillText(prescreen: Prescreen | undefined): string | null {
  if (prescreen?.verdict !== 'kill') return null;
  const overridden = prescreen.overridden === true;
  const prefix = overridden ? 'Fast-kill screen failed — opened anyway. ' : 'Fast-kill screen failed. ';
  const reasons =
    prescreen.kill_reasons && prescreen.kill_reasons.length > 0
      ? prescreen.kill_reasons
      : (prescreen.checks ?? [])
          .filter((check) => check.verdict === 'fail')
          .map((check) => check.reason ?? check.name)
          .filter((text) => text !== '');
  if (reasons.length === 0) {
    return prefix + (overridden ? 'The checks stand as computed.' : 'The checks stand as computed. The nine-stage gauntlet was not run.');
  }
  const tail = overridden ? '. The checks stand as computed.' : '. The nine-stage gauntlet was not run.';
  return prefix + reasons.join('; ') + tail;
}

/** The banner of checks that could not be computed. */
export function unknownChecksText(prescreen: Prescreen | undefined): string | null {
  if (!prescreen) return null;
  const unknown = (prescreen.checks ?? []).filter((check) => check.verdict === 'unknown');
  if (prescreen.verdict !== 'insufficient_data' && unknown.length === 0) return null;
  const lead = prescreen.note ?? 'Some fast-kill checks could not be computed.';
  if (unknown.length === 0) return lead;
  const listed = unknown.map((check) => (check.reason ? `${check.name} — ${check.reason}` : check.name)).join('; ');
  return `${lead} Unavailable: ${listed}`;
}

export const BANNER_TEXTS = {
  auditUnverified: 'The saved audit is not verified for this revision and evidence. Run Audit again when the dossier is ready.',
  noBrief:
    'No decision brief. Stage 1 will not start until you say what you know that the price does not, and three things that would prove you wrong.',
  lite: 'Lite Path — six of the nine stages were run; industry, management and catalysts were deliberately skipped. The required margin of safety is 10 points higher and confidence is capped at 60%. Run the full path before treating this as conviction.',
} as const;

/** Idle time since the dossier's last update: "45m", "1h 5m", "2d 3h". */
export function idleText(updatedTs: number | undefined, nowMs: number): string {
  if (updatedTs === undefined) return '0m';
  const sinceMs = Math.max(0, nowMs - (updatedTs > 1e12 ? updatedTs : updatedTs * 1000));
  const minutes = Math.floor(sinceMs / 60_000);
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ${minutes % 60}m`;
  return `${Math.floor(hours / 24)}d ${hours % 24}h`;
}
