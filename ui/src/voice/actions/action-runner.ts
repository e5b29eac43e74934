import type { ReceiptStatus, VoiceReceipt } from '../../ops/voice-ops';
import { receiptSummary } from './receipt';
import { checkAction, type ClientActionCall } from './validate-action';

// Applies proposed actions for one voice session: checks them, holds the one
// awaiting confirmation, runs the rest and reports each outcome to the core
// once. A receipt that could not be recorded is never retried.

export const RECEIPT_NOT_RECORDED = 'The action result could not be recorded. It will not be repeated automatically.';
export const CANCEL_NOT_RECORDED = 'The cancellation receipt could not be recorded.';
export const ACTION_FAILED = 'The action could not complete.';
export const CANCELLED_SUMMARY = 'Cancelled';
const MAX_RECEIPTS = 40;

export interface ActionRunnerDeps {
  readonly sessionId: string;
  /** The revision of a refreshed context snapshot; rejects with a message when the screen cannot be read. */
  freshRevision(): Promise<string>;
  /**
   * Runs the action; resolves with its result text, rejects with a message.
   * `current` is the runner's own check, for the executor to ask again after
   * each wait.
   */
  execute(call: ClientActionCall, current: () => boolean): Promise<string>;
  sendReceipt(sessionId: string, receipt: VoiceReceipt): Promise<unknown>;
  /** Whether the work that started this is still current (panel open, same epoch). */
  current(): boolean;
  now(): Date;
}

export type ApplyOutcome = 'confirm' | 'reported' | 'skipped';

export class ActionRunner {
  private readonly handled = new Set<string>();
  private receiptList: string[] = [];
  private awaiting: ClientActionCall | null = null;
  private receiptErrorText: string | null = null;

  constructor(private readonly deps: ActionRunnerDeps) {}

  /** Summaries, newest first. */
  get receipts(): readonly string[] {
    return this.receiptList;
  }

  get pending(): ClientActionCall | null {
    return this.awaiting;
  }

  get receiptError(): string | null {
    return this.receiptErrorText;
  }

  /** The failure text of the last receipt that could not be recorded, once. */
  takeReceiptError(): string | null {
    const text = this.receiptErrorText;
    this.receiptErrorText = null;
    return text;
  }

  /** Drops the action awaiting confirmation without a receipt (a new turn or a stop took over). */
  dismiss(): void {
    this.awaiting = null;
  }

  isHandled(callId: string): boolean {
    return this.handled.has(callId);
  }

  async apply(call: ClientActionCall, confirmed = false): Promise<ApplyOutcome> {
    if (!confirmed && this.awaiting?.call_id === call.call_id) return 'skipped';
    const revision = await this.deps.freshRevision();
    if (!this.deps.current()) return 'skipped';
    const check = checkAction(call, this.handled, revision, confirmed);
    if (check.outcome === 'confirm') {
      this.awaiting = call;
      return 'confirm';
    }
    let status: ReceiptStatus;
    let summary: string;
    if (check.outcome === 'execute') {
      this.handled.add(call.call_id);
      try {
        summary = await this.deps.execute(call, () => this.deps.current());
        status = confirmed ? 'confirmed' : 'executed';
      } catch (error) {
        summary = error instanceof Error && error.message !== '' ? error.message : ACTION_FAILED;
        status = 'denied';
      }
      if (!this.deps.current()) return 'skipped';
    } else {
      status = check.outcome;
      summary = check.summary;
    }
    await this.report(call, status, summary, RECEIPT_NOT_RECORDED);
    return 'reported';
  }

  /** The user declined the action awaiting confirmation. */
  async cancel(): Promise<void> {
    const call = this.awaiting;
    if (!call) return;
    await this.report(call, 'denied', CANCELLED_SUMMARY, CANCEL_NOT_RECORDED);
  }

  private async report(call: ClientActionCall, status: ReceiptStatus, text: string, failure: string): Promise<void> {
    const summary = receiptSummary(text);
    this.handled.add(call.call_id);
    this.receiptList = [summary, ...this.receiptList].slice(0, MAX_RECEIPTS);
    if (this.awaiting?.call_id === call.call_id) this.awaiting = null;
    const receipt: VoiceReceipt = {
      call_id: call.call_id,
      action_id: call.action_id,
      status,
      summary,
      timestamp: this.deps.now().toISOString(),
    };
    try {
      await this.deps.sendReceipt(this.deps.sessionId, receipt);
    } catch {
      this.receiptErrorText = failure;
    }
  }
}
