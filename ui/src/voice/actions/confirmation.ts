import type { ClientActionCall } from './validate-action';

function textArgument(call: ClientActionCall, name: string, fallback: string): string {
  const value = call.arguments[name];
  return typeof value === 'string' ? value : fallback;
}

/** What confirming the action will do, shown in the confirmation panel. */
export function confirmationDescription(call: ClientActionCall): string {
  const subject = textArgument(call, 'subject', 'the subject');
  switch (call.action_id) {
    case 'portfolio_sync':
      return 'Refreshes the portfolio snapshot shown in the app. Broker connections and stored holdings are kept.';
    case 'provider_recheck':
      return 'Re-probes the configured data provider. No credentials move; the capability cache refreshes.';
    case 'research_restart':
      // A restart opens a new revision; the old one is never discarded.
      return `Restarts research for ${subject} from stage 1. The old revision is kept and stays readable — nothing is deleted.`;
    case 'research_redo_stage':
      // The action only opens the stage; the user redoes it from there.
      return `Opens stage ${textArgument(call, 'stage', '')} for ${subject} so you can review it before redoing it. Redoing it may invalidate later stages.`;
    case 'research_submit_brief':
      return `Opens the structured research brief for ${subject} for you to review and confirm.`;
    case 'research_submit_input':
      return `Opens the pending research input form for ${subject}.`;
    case 'report_export':
      return 'Opens the report export form. Review the destination and optional delivery before saving.';
    case 'chat_clear_history':
      return 'Deletes the durable chat transcript. Facts and research dossiers stay.';
    default:
      return `Confirms ${call.action_id}.`;
  }
}

export function confirmationTitle(call: ClientActionCall): string {
  return `Confirm ${call.action_id}`;
}

/** The arguments as "<name>: <value>", sorted by name. */
export function confirmationArguments(call: ClientActionCall): string[] {
  return Object.keys(call.arguments)
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
    .map((name) => `${name}: ${String(call.arguments[name])}`);
}
