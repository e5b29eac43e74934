// The interface's own table of client actions. A turn answer may propose
// actions, but only this table decides which exist, how risky each is and
// which wait for the user's confirmation; the core's risk and confirmation
// fields are ignored.

export type ActionRisk = 'none' | 'costly' | 'network' | 'durable' | 'destructive';

export interface ActionSpec {
  readonly id: string;
  readonly risk: ActionRisk;
  readonly keys: readonly string[];
  readonly optional: readonly string[];
  readonly confirm: boolean;
  readonly label: string;
}

const spec = (
  id: string,
  risk: ActionRisk,
  keys: readonly string[],
  optional: readonly string[],
  confirm: boolean,
  label: string,
): ActionSpec => ({ id, risk, keys, optional, confirm, label });

export const ACTION_TABLE: readonly ActionSpec[] = [
  spec('app_navigate', 'none', ['target'], [], false, 'Open section'),
  spec('app_open_holding', 'none', ['symbol'], [], false, 'Open holding'),
  spec('app_open_dossier', 'none', ['subject'], [], false, 'Open dossier'),
  spec('app_apply_filter', 'none', ['target', 'value'], [], false, 'Apply filter'),
  spec('research_open_result', 'none', ['job_id'], [], false, 'Open research results'),
  spec('research_start', 'costly', ['subject'], ['lens'], false, 'Open research brief'),
  spec('provider_recheck', 'network', ['provider'], [], true, 'Recheck providers'),
  spec('portfolio_sync', 'durable', [], [], true, 'Refresh portfolio'),
  spec('research_submit_brief', 'durable', ['subject'], [], true, 'Review decision brief'),
  spec('research_submit_input', 'durable', ['subject'], ['field'], true, 'Review evidence form'),
  spec('research_restart', 'destructive', ['subject'], [], true, 'Restart research revision'),
  spec('research_redo_stage', 'destructive', ['subject', 'stage'], [], true, 'Review stage to redo'),
  spec('report_export', 'durable', ['subject'], [], true, 'Review report export'),
  spec('chat_clear_history', 'destructive', [], [], true, 'Clear chat history'),
];

/** The action ids in table order, as the context snapshot lists them. */
export const ALLOWED_ACTION_IDS: readonly string[] = ACTION_TABLE.map((a) => a.id);

export function actionSpec(actionId: string): ActionSpec | undefined {
  return ACTION_TABLE.find((a) => a.id === actionId);
}

export const UNAVAILABLE_ACTION_LABEL = 'Review unavailable action';

/** The button under an answer: the table's label, marked once handled. */
export function actionButtonText(actionId: string, handled: boolean): string {
  const label = actionSpec(actionId)?.label ?? UNAVAILABLE_ACTION_LABEL;
  return handled ? `${label} · handled` : label;
}
