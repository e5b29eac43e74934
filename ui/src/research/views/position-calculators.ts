// The position calculators: which operations the sheet offers, the fields
// each one reads, the body a computation sends and how an answer reads.
import { MISSING } from '../../format/numbers';
import { plainDecimal } from './macro-sheet';
import { formatSignificant } from './significant-format';

export type FieldKey =
  | 'account'
  | 'risk_pct'
  | 'entry'
  | 'stop'
  | 'target'
  | 'bear_loss_pct'
  | 'win_prob'
  | 'win_loss_ratio'
  | 'bid'
  | 'ask'
  | 'order_value'
  | 'avg_daily_value'
  | 'put_strike'
  | 'put_premium'
  | 'call_strike'
  | 'call_premium';

export const FIELDS: Readonly<Record<FieldKey, { label: string; start: string }>> = {
  account: { label: 'Account', start: '100000' },
  risk_pct: { label: 'Risk %', start: '1' },
  entry: { label: 'Entry', start: '100' },
  stop: { label: 'Stop / invalidation', start: '92' },
  target: { label: 'Target', start: '120' },
  bear_loss_pct: { label: 'Bear-case loss %', start: '35' },
  win_prob: { label: 'Win probability (0–1)', start: '0.55' },
  win_loss_ratio: { label: 'Win/loss ratio', start: '1.5' },
  bid: { label: 'Bid', start: '98' },
  ask: { label: 'Ask', start: '100' },
  order_value: { label: 'Order value', start: '100000' },
  avg_daily_value: { label: 'Average daily value', start: '5000000' },
  put_strike: { label: 'Put strike', start: '480' },
  put_premium: { label: 'Put premium', start: '12' },
  call_strike: { label: 'Call strike', start: '520' },
  call_premium: { label: 'Call premium', start: '10' },
};

/** An operation's inputs: plain fields, or an option leg sent as {strike, premium}. */
type Input = Exclude<FieldKey, `${'put' | 'call'}_${string}`> | 'put' | 'call';

export interface Calculator {
  op: string;
  label: string;
  inputs: readonly Input[];
}

export const CALCULATORS: readonly Calculator[] = [
  { op: 'reconcile_size', label: 'Reconcile size', inputs: ['account', 'risk_pct', 'entry', 'stop', 'bear_loss_pct'] },
  { op: 'stop_based_size', label: 'Stop-based size', inputs: ['account', 'risk_pct', 'entry', 'stop'] },
  { op: 'max_loss_size', label: 'Max-loss size', inputs: ['account', 'risk_pct', 'bear_loss_pct'] },
  { op: 'kelly_fraction', label: 'Kelly fraction', inputs: ['win_prob', 'win_loss_ratio'] },
  { op: 'spread_cost_pct', label: 'Spread cost', inputs: ['bid', 'ask'] },
  { op: 'adv_headroom', label: 'ADV headroom', inputs: ['order_value', 'avg_daily_value'] },
  { op: 'friction_adjusted_rr', label: 'Friction-adjusted R/R', inputs: ['entry', 'stop', 'target'] },
  { op: 'after_tax_comparison', label: 'After-tax comparison', inputs: [] },
  { op: 'protective_put', label: 'Protective put', inputs: ['entry', 'put'] },
  { op: 'collar', label: 'Collar', inputs: ['entry', 'put', 'call'] },
  { op: 'covered_call', label: 'Covered call', inputs: ['entry', 'call'] },
];

export const DEFAULT_OP = 'reconcile_size';
const SIZING_OPS: readonly string[] = ['reconcile_size', 'stop_based_size', 'max_loss_size'];
const AFTER_TAX: Readonly<Record<string, number>> = { gross_return_pct: 15, years: 5, short_term_rate_pct: 20, long_term_rate_pct: 12.5 };
const DEFAULT_LITE_CAP = 5;

export const isSizing = (op: string): boolean => SIZING_OPS.includes(op);

export function calculatorFor(op: string): Calculator | undefined {
  return CALCULATORS.find((calculator) => calculator.op === op);
}

/** The fields shown for an operation, option legs as their strike and premium. */
export function fieldsOf(op: string): FieldKey[] {
  return (calculatorFor(op)?.inputs ?? []).flatMap((input): FieldKey[] =>
    input === 'put' || input === 'call' ? [`${input}_strike`, `${input}_premium`] : [input],
  );
}

export function startingValues(): Record<FieldKey, string> {
  const values = {} as Record<FieldKey, string>;
  for (const key of Object.keys(FIELDS) as FieldKey[]) values[key] = FIELDS[key].start;
  return values;
}

export interface CatalogView {
  /** The operations the select offers, by operation id. */
  offered: Calculator[];
  /** The core's operations this sheet has no form for. */
  readOnly: string[];
}

/** What the catalog makes of the table; before it answers, all eleven are offered. */
export function catalogView(ops: readonly string[] | undefined): CatalogView {
  const byId = (a: Calculator, b: Calculator) => (a.op < b.op ? -1 : a.op > b.op ? 1 : 0);
  if (ops === undefined) return { offered: [...CALCULATORS].sort(byId), readOnly: [] };
  const offered = CALCULATORS.filter((calculator) => ops.includes(calculator.op)).sort(byId);
  const readOnly = ops.filter((op, index) => calculatorFor(op) === undefined && ops.indexOf(op) === index);
  return { offered, readOnly };
}

/** "Lite path (5% cap; no averaging down)": the cap without decimals when whole, else with one. */
export function litePathLabel(cap: number | undefined): string {
  const value = cap !== undefined && Number.isFinite(cap) ? cap : DEFAULT_LITE_CAP;
  return `Lite path (${Number.isInteger(value) ? String(value) : value.toFixed(1)}% cap; no averaging down)`;
}

export interface LitePath {
  on: boolean;
  averagingDown: boolean;
  existingPositionPct: string;
}

const numberIn = (text: string): number | null => plainDecimal(text.trim());

/**
 * The body of one computation: the operation's inputs that are plain decimal
 * numbers (the rest left out without a word), an option leg only with both
 * its strike and premium, and the lite path's members for a sizing operation.
 */
export function computeBody(op: string, values: Readonly<Record<FieldKey, string>>, lite: LitePath): Record<string, unknown> {
  const body: Record<string, unknown> = { op };
  for (const input of calculatorFor(op)?.inputs ?? []) {
    if (input === 'put' || input === 'call') {
      const strike = numberIn(values[`${input}_strike`]);
      const premium = numberIn(values[`${input}_premium`]);
      if (strike !== null && premium !== null) body[input] = { strike, premium };
      continue;
    }
    const value = numberIn(values[input]);
    if (value !== null) body[input] = value;
  }
  if (op === 'after_tax_comparison') Object.assign(body, AFTER_TAX);
  if (isSizing(op) && lite.on) {
    body['mode'] = 'lite';
    body['averaging_down'] = lite.averagingDown;
    const existing = numberIn(lite.existingPositionPct);
    if (existing !== null) body['existing_position_pct'] = existing;
  }
  return body;
}

/** An answer value as the calculators show it. */
export function formatAnswerValue(value: unknown): string {
  if (value === null || value === undefined) return MISSING;
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return formatSignificant(value);
  return JSON.stringify(value);
}

const NOT_ROWS: readonly string[] = ['ok', 'op', 'note', 'detail', 'error_code', 'stop_based', 'max_loss'];

export interface CalculatorResult {
  title: 'Result' | 'Refused';
  detail: string | null;
  rows: { label: string; value: string }[];
  note: string | null;
}

/** How a computation's answer reads, whatever its status. */
export function calculatorResult(status: number, answer: Readonly<Record<string, unknown>>): CalculatorResult {
  const text = (value: unknown) => (typeof value === 'string' ? value : null);
  const rows = Object.keys(answer)
    .filter((key) => !NOT_ROWS.includes(key))
    .sort()
    .map((key) => ({ label: key.replace(/_/g, ' '), value: formatAnswerValue(answer[key]) }));
  return {
    title: status < 400 && answer['ok'] !== false ? 'Result' : 'Refused',
    detail: text(answer['detail']),
    rows,
    note: text(answer['note']),
  };
}
