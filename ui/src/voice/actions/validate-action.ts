import { scalarLength } from '../text';
import { actionSpec, type ActionSpec } from './action-table';

/** The part of a proposed client action that the interface reads. */
export interface ClientActionCall {
  readonly action_id: string;
  readonly call_id: string;
  readonly context_revision: string;
  readonly arguments: Readonly<Record<string, unknown>>;
}

export const REFUSED_SUMMARY = 'This action is unknown, invalid, or already handled.';
export const STALE_SUMMARY = 'The screen or active research changed. Ask again before applying this action.';

export type ActionCheck =
  | { readonly outcome: 'denied' | 'duplicate' | 'stale'; readonly summary: string }
  | { readonly outcome: 'confirm'; readonly spec: ActionSpec }
  | { readonly outcome: 'execute'; readonly spec: ActionSpec };

export const MAX_ARGUMENT_LENGTH = 300;

const ADDRESS = /^(https?:\/\/|file:)/i;
// eslint-disable-next-line no-control-regex
const BELOW_SPACE = /[\u0000-\u001f]/;

/** Whether an argument value is refused: not text, too long, a control character or an address. */
function argumentRefused(value: unknown): boolean {
  if (typeof value !== 'string') return true;
  return scalarLength(value) > MAX_ARGUMENT_LENGTH || BELOW_SPACE.test(value) || ADDRESS.test(value);
}

function callRefused(call: ClientActionCall, spec: ActionSpec): boolean {
  if (typeof call.call_id !== 'string' || call.call_id === '') return true;
  const args = call.arguments;
  for (const name of Object.keys(args)) {
    if (!spec.keys.includes(name) && !spec.optional.includes(name)) return true;
    if (argumentRefused(args[name])) return true;
  }
  return spec.keys.some((key) => {
    const value = args[key];
    return typeof value !== 'string' || value.trim() === '';
  });
}

/**
 * Checks a proposed action against the table, the handled call ids and the
 * fresh context revision. A confirmed request skips the confirmation step.
 */
export function checkAction(
  call: ClientActionCall,
  handled: ReadonlySet<string>,
  freshRevision: string,
  confirmed: boolean,
): ActionCheck {
  const spec = actionSpec(call.action_id);
  if (!spec || callRefused(call, spec)) return { outcome: 'denied', summary: REFUSED_SUMMARY };
  if (handled.has(call.call_id)) return { outcome: 'duplicate', summary: REFUSED_SUMMARY };
  if (spec.risk !== 'none' && call.context_revision !== freshRevision) return { outcome: 'stale', summary: STALE_SUMMARY };
  if (spec.confirm && !confirmed) return { outcome: 'confirm', spec };
  return { outcome: 'execute', spec };
}
