// The statement import's rules: what may be committed, and how a preview reads.
import type { BrokerAnswer, PreviewHolding, PreviewTransaction } from '../../ops/schemas/brokers';

export const HOLDINGS_COLUMNS = ['symbol', 'exchange', 'isin', 'qty', 'avg_cost', 'currency'] as const;
export const PDF_LIMIT_BYTES = 4_000_000;
export const PDF_HOLD_MS = 180_000;

export type ImportResource = 'holdings' | 'transactions';

export interface CommitGate {
  busy: boolean;
  resource: string;
  count: number;
  overlap: readonly string[];
  confirmOverlap: boolean;
  confirmEmpty: boolean;
}

/** A listed overlap needs its confirmation; an empty holdings snapshot needs the clearing one. */
export function canCommit(gate: CommitGate): boolean {
  if (gate.busy) return false;
  if (gate.overlap.length > 0 && !gate.confirmOverlap) return false;
  if (gate.resource !== 'transactions' && gate.count === 0 && !gate.confirmEmpty) return false;
  return true;
}

/** A chosen PDF the interface accepts: no refusal from the host, at most 4,000,000 bytes. */
export function pdfAcceptable(answer: Record<string, unknown>): boolean {
  if ('error' in answer) return false;
  const size = answer['size'];
  if (typeof size === 'number' && size > PDF_LIMIT_BYTES) return false;
  return typeof answer['content_b64'] === 'string';
}

/** The column map as sent: only the columns the user filled in. */
export function columnMap(map: Readonly<Record<string, string>>): Record<string, string> | undefined {
  const kept = Object.fromEntries(
    HOLDINGS_COLUMNS.map((column) => [column, (map[column] ?? '').trim()] as const).filter(([, source]) => source !== ''),
  );
  return Object.keys(kept).length > 0 ? kept : undefined;
}

export const tradeLine = (trade: PreviewTransaction) =>
  `${trade.symbol} · ${trade.side} ${trade.quantity_decimal ?? '?'} @ ${trade.price_decimal ?? '?'} · ${trade.fee_known ? 'fees supplied' : 'fees unknown'}`;

export const holdingName = (holding: PreviewHolding) => `${holding.symbol} · ${holding.exchange || holding.isin}`;
export const holdingQuantity = (holding: PreviewHolding) => holding.quantity_decimal ?? String(holding.qty);
export const holdingCost = (holding: PreviewHolding) =>
  holding.avg_cost_decimal ?? (holding.avg_cost === null ? 'Unknown' : String(holding.avg_cost));

/** The preview's summary line. */
export function previewSummary(preview: BrokerAnswer): string {
  const count = preview.count ?? 0;
  if (preview.resource === 'transactions') return `${count} trades · existing trade IDs are checked before appending`;
  return `${count} holdings · ${preview.unknown_cost_count ?? 0} with unknown cost`;
}

export const commitReceipt = (applied: number | undefined, resource: string) =>
  `Imported ${applied ?? 0} ${resource === 'transactions' ? 'trades' : 'holdings'}.`;
