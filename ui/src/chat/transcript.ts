// The transcript as the chat view shows it: stored messages filtered and
// merged, local turns reconciled with their stored copies, day marks and the
// question each reply answered, and the text of a copied conversation. Pure.
import { istClockLabel, istDayKey, istDayLabel } from '../format/time';
import { TRANSCRIPT_PREFIXES } from '../shared/transcript-prefixes';


/** A local reply pairs with its stored copy only when the copy is at most this much older. */
export const LOCAL_MATCH_WINDOW_MS = 5_000;

export interface DurableMessage {
  id?: number | undefined;
  role: string;
  content: string;
  ts?: number | null | undefined;
}

export type TurnRole = 'user' | 'assistant' | 'system' | 'error';

export interface Turn {
  id: string;
  durableId?: number;
  role: TurnRole;
  content: string;
  /** Milliseconds since the epoch; 0 when unknown. */
  ts: number;
  /** Local turns: the highest stored id the view knew when the turn was made. */
  afterDurableId?: number;
  /** Error turns: the message whose send failed, for Retry. */
  prompt?: string;
}

export interface Row {
  turn: Turn;
  dayMark: string | null;
  opening: boolean;
  question: string | null;
}

/** Drops other roles, research-run prompts with their replies, and replies before any question. */
export function filterTranscript(messages: readonly DurableMessage[]): DurableMessage[] {
  const kept: DurableMessage[] = [];
  let seenUser = false;
  let hiding = false;
  for (const message of messages) {
    if (message.role === 'user') {
      seenUser = true;
      hiding = TRANSCRIPT_PREFIXES.some((prefix) => message.content.startsWith(prefix));
      if (!hiding) kept.push(message);
    } else if (message.role === 'assistant') {
      if (seenUser && !hiding) kept.push(message);
    }
  }
  return kept;
}

const sameTriple = (a: DurableMessage, b: DurableMessage) =>
  a.role === b.role && (a.ts ?? 0) === (b.ts ?? 0) && a.content === b.content;

/**
 * Merges a page into the stored list: a message replaces the one with its id
 * (or, without an id, an equal one the list held before this page) or is
 * appended; then the list is ordered by id, or by time where an id is missing.
 */
export function mergeDurable(list: readonly DurableMessage[], incoming: readonly DurableMessage[]): DurableMessage[] {
  const merged = list.slice();
  const before = list.length;
  const replaced = new Set<number>();
  for (const message of incoming) {
    let index = -1;
    if (message.id !== undefined) {
      index = merged.findIndex((known) => known.id === message.id);
    } else {
      for (let i = 0; i < before; i += 1) {
        const known = merged[i] as DurableMessage;
        if (!replaced.has(i) && known.id === undefined && sameTriple(known, message)) {
          index = i;
          break;
        }
      }
    }
    if (index >= 0) {
      merged[index] = message;
      replaced.add(index);
    } else {
      merged.push(message);
    }
  }
  return merged.sort((a, b) => (a.id !== undefined && b.id !== undefined ? a.id - b.id : (a.ts ?? 0) - (b.ts ?? 0)));
}

export function highestDurableId(list: readonly DurableMessage[]): number {
  return list.reduce((high, message) => Math.max(high, message.id ?? 0), 0);
}

/** Turns of the filtered messages: "h" + id, or the triple's text with a count of its earlier twins. */
export function durableTurns(list: readonly DurableMessage[]): Turn[] {
  const seen = new Map<string, number>();
  return filterTranscript(list).map((message) => {
    const ts = message.ts ?? 0;
    let id: string;
    if (message.id !== undefined) {
      id = `h${message.id}`;
    } else {
      const triple = JSON.stringify([message.role, ts, message.content]);
      const count = seen.get(triple) ?? 0;
      seen.set(triple, count + 1);
      id = `${triple}:${count}`;
    }
    const turn: Turn = { id, role: message.role as TurnRole, content: message.content, ts: ts * 1000 };
    if (message.id !== undefined) turn.durableId = message.id;
    return turn;
  });
}

/**
 * Stored turns with the view's local ones: a local turn whose stored copy has
 * arrived is shown once, in the stored position, under its local id; the rest
 * go after the local turn placed before them.
 */
export function reconcileTurns(stored: readonly Turn[], local: readonly Turn[]): Turn[] {
  const result = stored.slice();
  const taken = new Set<number>();
  const paired = new Set<string>();
  for (const turn of local) {
    if (turn.role === 'error') continue;
    const after = turn.afterDurableId ?? 0;
    const index = stored.findIndex(
      (candidate, i) =>
        !taken.has(i) &&
        candidate.role === turn.role &&
        candidate.content === turn.content &&
        (candidate.durableId === undefined || candidate.durableId > after) &&
        candidate.ts >= turn.ts - LOCAL_MATCH_WINDOW_MS,
    );
    if (index < 0) continue;
    taken.add(index);
    paired.add(turn.id);
    result[index] = { ...(stored[index] as Turn), id: turn.id };
  }
  local.forEach((turn, order) => {
    if (paired.has(turn.id)) return;
    const previous = local[order - 1];
    if (previous) {
      const at = result.findIndex((placed) => placed.id === previous.id);
      result.splice(at + 1, 0, turn);
      return;
    }
    const laterIds = new Set(local.slice(order + 1).map((later) => later.id));
    const before = result.findIndex((placed) => laterIds.has(placed.id));
    if (before >= 0) result.splice(before, 0, turn);
    else result.push(turn);
  });
  return result;
}

/** Rows with their day marks (India dates, upper-cased) and the question each reply answers. */
export function displayRows(turns: readonly Turn[], nowMs: number): Row[] {
  let previousDay: string | null = null;
  let question: string | null = null;
  return turns.map((turn, index) => {
    const day = istDayKey(turn.ts);
    const dayMark = index === 0 || day !== previousDay ? istDayLabel(turn.ts, nowMs).toUpperCase() : null;
    previousDay = day;
    const row: Row = { turn, dayMark, opening: index === 0, question: turn.role === 'assistant' ? question : null };
    if (turn.role === 'user') question = turn.content;
    return row;
  });
}

const ROLE_LABELS: Readonly<Record<TurnRole, string>> = { user: 'You', assistant: 'Corva', system: 'System', error: 'Error' };

/** The conversation as copied text: a bold role and clock, a blank line, the text; turns split by rules. */
export function conversationText(turns: readonly Turn[], nowMs: number): string {
  return turns.map((turn) => `**${ROLE_LABELS[turn.role]}** · ${istClockLabel(turn.ts, nowMs)}\n\n${turn.content}`).join('\n\n---\n\n');
}
