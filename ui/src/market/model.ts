// The market-move report as data: labels, times, the band the screen shows,
// its caption, refusal and outcome texts, run progress and the report's
// derived parts. The core decides; these functions only word its answers.
import { halfEvenDigits } from '../format/half-even';
import { MINUS } from '../format/numbers';
import type { MarketMoveReport, MarketMoveStateAnswer, MoveReason } from '../ops/schemas/market-move';

const spaced = (value: string) => value.replace(/_/g, ' ');

// ---------------------------------------------------------------- labels

const TRIGGERS: Readonly<Record<string, string>> = {
  manual: 'manual',
  auto_close: 'automatic after the close',
  auto_evening: 'automatic evening update',
  auto_catchup: 'automatic catch-up',
};

export function triggerLabel(trigger: string | null | undefined): string {
  if (!trigger) return '—';
  return TRIGGERS[trigger] ?? spaced(trigger);
}

export const DEFAULT_STAGES = ['queued', 'harvest', 'ledger', 'events', 'impact', 'attribute', 'narrative', 'verify', 'file'] as const;

export function stageName(stage: string): string {
  const words = spaced(stage);
  return words.charAt(0).toUpperCase() + words.slice(1);
}

export const familyLabel = (family: string): string => (family === 'global' ? 'global cues' : spaced(family));

const CHANNELS: Readonly<Record<string, string>> = {
  liquidity_flows: 'liquidity and flows',
  sector_specific: 'sector specific',
  risk_sentiment: 'risk sentiment',
};
export const channelLabel = (channel: string): string => CHANNELS[channel] ?? spaced(channel);

const SECTORS: Readonly<Record<string, string>> = {
  nbfc: 'NBFCs',
  it: 'IT',
  fmcg: 'FMCG',
  psu: 'PSUs',
  oil_gas: 'oil and gas',
  auto: 'autos',
};
export const sectorLabel = (sector: string): string => SECTORS[sector.toLowerCase()] ?? spaced(sector);

export const peopleLabel = (who: string): string => (who === 'small_businesses' ? 'small businesses' : spaced(who));

export function directionLabel(direction: string | null | undefined): { glyph: string; word: string } {
  switch (direction) {
    case 'up':
      return { glyph: '▲', word: 'Good' };
    case 'down':
      return { glyph: '▼', word: 'Bad' };
    case 'mixed':
      return { glyph: '◆', word: 'Mixed' };
    default:
      return { glyph: '–', word: 'No clear effect' };
  }
}

/** "a", "a and b", "a, b and c". */
export function joinAnd(items: readonly string[]): string {
  if (items.length <= 1) return items.join('');
  return `${items.slice(0, -1).join(', ')} and ${items[items.length - 1] ?? ''}`;
}

// ---------------------------------------------------------------- times

const IST_OFFSET_S = 19_800;
const two = (n: number) => String(n).padStart(2, '0');

/** "15:40 IST" for Unix seconds. */
export function istTime(seconds: number): string {
  const shifted = new Date((seconds + IST_OFFSET_S) * 1000);
  return `${two(shifted.getUTCHours())}:${two(shifted.getUTCMinutes())} IST`;
}

/** "now", "under a minute", then minutes rounded up: "1 d 2 h", "1 h 1 min", "14 min". */
export function countdownText(seconds: number): string {
  if (seconds <= 0) return 'now';
  if (seconds < 60) return 'under a minute';
  const minutes = Math.ceil(seconds / 60);
  const days = Math.floor(minutes / 1440);
  const hours = Math.floor((minutes % 1440) / 60);
  const rest = minutes % 60;
  if (days > 0) return hours > 0 ? `${days} d ${hours} h` : `${days} d`;
  if (hours > 0) return rest > 0 ? `${hours} h ${rest} min` : `${hours} h`;
  return `${rest} min`;
}

/** "42 s", "3 m 5 s", "1 h 2 m"; "—" when unknown. */
export function elapsedText(seconds: number | null | undefined): string {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds)) return '—';
  const s = Math.max(0, Math.floor(seconds));
  if (s < 60) return `${s} s`;
  if (s < 3600) return `${Math.floor(s / 60)} m ${s % 60} s`;
  return `${Math.floor(s / 3600)} h ${Math.floor((s % 3600) / 60)} m`;
}

/** "just now", "5 min ago", "3 h ago", "2 d ago". */
export function ageText(seconds: number): string {
  if (seconds < 60) return 'just now';
  if (seconds < 3600) return `${Math.floor(seconds / 60)} min ago`;
  if (seconds < 86_400) return `${Math.floor(seconds / 3600)} h ago`;
  return `${Math.floor(seconds / 86_400)} d ago`;
}

const WEEKDAYS_SHORT = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const WEEKDAYS_LONG = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

function sessionParts(date: string): { weekday: number; day: number; month: number; year: number } | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const when = new Date(Date.UTC(year, month - 1, day));
  if (when.getUTCMonth() !== month - 1) return null;
  return { weekday: when.getUTCDay(), day, month: month - 1, year };
}

/** "Mon 2 Mar" for the session's calendar date as given. */
export function shortSessionDate(date: string | null | undefined): string {
  const p = sessionParts(date ?? '');
  return p ? `${WEEKDAYS_SHORT[p.weekday] ?? ''} ${p.day} ${MONTHS[p.month] ?? ''}` : (date ?? '');
}

/** "Monday 2 Mar 2026" for the session's calendar date as given. */
export function longSessionDate(date: string | null | undefined): string {
  const p = sessionParts(date ?? '');
  return p ? `${WEEKDAYS_LONG[p.weekday] ?? ''} ${p.day} ${MONTHS[p.month] ?? ''} ${p.year}` : (date ?? '');
}

/** The core's time: its last answer's clock plus what has passed since it arrived. */
export function coreNow(nowTs: number | undefined, receivedAtMs: number, nowMs: number): number {
  if (typeof nowTs !== 'number' || nowTs <= 0) return nowMs / 1000;
  return nowTs + Math.max(0, nowMs - receivedAtMs) / 1000;
}

// ---------------------------------------------------------------- texts

export const TERMINAL_STATUSES = new Set(['complete', 'unchanged', 'data_only', 'failed', 'cancelled', 'interrupted']);
export const isTerminal = (status: string | null | undefined): boolean => TERMINAL_STATUSES.has(status ?? '');

export const BUDGET_TEXT = "The model's call budget is used up for now. The report stays as it is.";

export function refusalText(code: string | null | undefined, runsCap: number | null | undefined): string {
  switch (code) {
    case null:
    case undefined:
    case '':
      return 'The core refused the run.';
    case 'market_open_locked':
      return 'The market is open. Run again is available after the close.';
    case 'not_due':
      return 'No automatic run is due right now.';
    case 'cooldown':
      return "Run again is cooling down for two minutes, to spare the news sources' daily limits.";
    case 'run_cap':
      return `All ${runsCap ?? 8} model runs for this session are used. A run with unchanged inputs is still free.`;
    case 'spend_guard':
    case 'rate_limited':
      return BUDGET_TEXT;
    default:
      return `The core refused the run (${spaced(code)}).`;
  }
}

export type OutcomeTone = 'bad' | 'warn' | 'ok';

export function outcomeText(status: string, detail: string | null | undefined): { tone: OutcomeTone; text: string } | null {
  switch (status) {
    case 'failed':
      return {
        tone: 'bad',
        text: detail
          ? `The last run failed (${spaced(detail)}). The last good report stays below.`
          : 'The last run failed. The last good report stays below.',
      };
    case 'interrupted':
      return { tone: 'bad', text: 'The last run was interrupted when the engine restarted. The last good report stays below.' };
    case 'cancelled':
      return { tone: 'warn', text: 'Stopped. The previous report stays current.' };
    case 'unchanged':
      return { tone: 'ok', text: "Nothing new since the last run, so no model was called and it did not count against today's runs." };
    default:
      return null;
  }
}

// ---------------------------------------------------------------- view

export type MarketState = MarketMoveStateAnswer;
export type Report = MarketMoveReport;

export type Band =
  | { kind: 'running' }
  | { kind: 'failed'; text: string }
  | { kind: 'locked'; at: number | null }
  | { kind: 'stale'; text: string }
  | { kind: 'due'; at: number }
  | { kind: 'next'; at: number | null }
  | { kind: 'none' };

export interface ViewAction {
  label: 'Retry' | 'Run again' | 'Run now';
  primary: boolean;
  disabled: boolean;
}

export interface View {
  band: Band;
  previous: boolean;
  action: ViewAction | null;
  cooling: boolean;
}

export interface ViewInputs {
  state: MarketState;
  outcome: { status: string; detail: string | null } | null;
  now: number;
  connected: boolean;
}

export function marketView({ state, outcome, now, connected }: ViewInputs): View {
  const clock = state.clock;
  const cooling = typeof state.limits.cooldown_until === 'number' && state.limits.cooldown_until > now;
  const runnable = !cooling && connected;
  const act = (label: ViewAction['label'], primary = false, enabled = runnable): ViewAction => ({ label, primary, disabled: !enabled });
  const locked = clock.phase === 'locked';
  if (state.active_run) return { band: { kind: 'running' }, previous: false, action: null, cooling };
  if (outcome && (outcome.status === 'failed' || outcome.status === 'interrupted')) {
    const text = outcomeText(outcome.status, outcome.detail)?.text ?? 'The last run failed.';
    return { band: { kind: 'failed', text }, previous: false, action: locked ? act('Run again', false, false) : act('Retry', true), cooling };
  }
  if (locked) return { band: { kind: 'locked', at: clock.unlocks_at ?? null }, previous: true, action: act('Run again', false, false), cooling };
  const summary = state.report;
  if (summary?.stale_reason) {
    const text =
      summary.session_date !== clock.session_date
        ? `This is ${shortSessionDate(summary.session_date)}'s report; ${shortSessionDate(clock.session_date)}'s has not run.`
        : `This report is out of date (${spaced(summary.stale_reason)}).`;
    return { band: { kind: 'stale', text }, previous: true, action: act('Run now'), cooling };
  }
  if (state.due && clock.context === 'same_evening' && (!summary || summary.session_date !== clock.session_date)) {
    return { band: { kind: 'due', at: state.due.at }, previous: summary !== null, action: act('Run now'), cooling };
  }
  if (clock.context === 'overnight' || clock.context === 'pre_open') {
    return { band: { kind: 'next', at: clock.next_session?.opens_ts ?? clock.locks_at ?? null }, previous: false, action: act('Run again'), cooling };
  }
  return { band: { kind: 'none' }, previous: false, action: act('Run again'), cooling };
}

/** The families a partial report still waits for, in the order of its gaps. */
export function pendingFamilies(report: Report | null | undefined): string[] {
  if (!report || report.status !== 'partial') return [];
  const families: string[] = [];
  for (const gap of report.coverage.gaps) {
    const pending = report.coverage.families[gap.family] === 'pending' || (typeof gap.expected_after_ts === 'number' && gap.expected_after_ts > 0);
    if (pending && gap.family && !families.includes(gap.family)) families.push(gap.family);
  }
  return families;
}

export interface CaptionInputs {
  state: MarketState;
  report: Report | null | undefined;
  now: number;
  cooling: boolean;
}

export function captionText({ state, report, now, cooling }: CaptionInputs): string {
  const families = pendingFamilies(report);
  if (families.length > 0) {
    const verb = families.length === 1 && families[0] === 'news' ? 'is' : 'are';
    return `Run again once ${joinAnd(families.map(familyLabel))} ${verb} out`;
  }
  const run = state.active_run;
  if (run) return `Started ${typeof run.started_ts === 'number' ? istTime(run.started_ts) : '—'} · ${triggerLabel(run.trigger)}`;
  if (state.clock.phase === 'locked') return 'Available after the close';
  if (cooling && typeof state.limits.cooldown_until === 'number') return `Cooling down until ${istTime(state.limits.cooldown_until)}`;
  const asOf = report?.as_of ?? state.report?.as_of;
  if (typeof asOf !== 'number') return '';
  const parts = [`Last run ${istTime(asOf)}`];
  if (report?.run?.trigger) parts.push(triggerLabel(report.run.trigger));
  parts.push(ageText(Math.max(0, now - asOf)));
  const context = state.clock.context;
  if (context === 'overnight' || context === 'pre_open') {
    const until = state.clock.locks_at ?? state.clock.next_session?.opens_ts;
    if (typeof until === 'number') parts.push(`available until ${istTime(until)}`);
  }
  return parts.join(' · ');
}

// ---------------------------------------------------------------- progress

export interface ProgressEvent {
  sequence: number;
  phase?: string | null | undefined;
  stage?: string | null | undefined;
  source?: string | null | undefined;
  done?: number | null | undefined;
  total?: number | null | undefined;
  receipts?: number | null | undefined;
}

export const MAX_EVENTS = 64;

/** Appends the events after the last one seen, keeping the last 64. */
export function appendEvents(kept: readonly ProgressEvent[], incoming: readonly ProgressEvent[]): ProgressEvent[] {
  const last = kept.length > 0 ? (kept[kept.length - 1]?.sequence ?? 0) : 0;
  const fresh = incoming.filter((event) => event.sequence > last);
  return [...kept, ...fresh].slice(-MAX_EVENTS);
}

export interface RunFigures {
  stage: string;
  harvest: { source: string; done: number; total: number } | null;
  receipts: number;
}

/** The run's stage, harvest and receipts: the state's own until the events say otherwise. */
export function runFigures(
  run: { stage: string; receipts: number; harvest?: { source: string; done: number; total: number } | null | undefined },
  events: readonly ProgressEvent[],
): RunFigures {
  let { stage, receipts } = run;
  let harvest = run.harvest ?? null;
  for (const event of events) {
    const step = event.stage ?? event.phase;
    if (step && step !== 'complete') stage = step;
    if ((event.stage === 'harvest' || event.phase === 'harvest') && (event.source || typeof event.total === 'number')) {
      harvest = { source: event.source ?? '', done: event.done ?? 0, total: event.total ?? 0 };
    }
    if (typeof event.receipts === 'number') receipts = event.receipts;
  }
  return { stage, harvest, receipts };
}

export interface Ladder {
  stages: { stage_key: string; name: string; status: string }[];
  step: number;
  count: number;
  name: string;
}

export function runLadder(stages: readonly string[], current: string): Ladder {
  const keys = stages.length > 0 ? [...stages] : [...DEFAULT_STAGES];
  const index = Math.max(0, keys.indexOf(current));
  return {
    stages: keys.map((key, i) => ({ stage_key: key, name: stageName(key), status: i < index ? 'complete' : i === index ? 'running' : 'pending' })),
    step: index + 1,
    count: keys.length,
    name: stageName(keys[index] ?? current),
  };
}

// ---------------------------------------------------------------- report parts

const FAMILY_CHANNELS: Readonly<Record<string, readonly string[] | 'all'>> = {
  flows: ['liquidity_flows'],
  deals: ['liquidity_flows'],
  global: ['currency', 'commodity', 'rates', 'risk_sentiment'],
  regulators: ['regulation'],
  filings: ['earnings'],
  prices: 'all',
};

/**
 * The pending families a reason waits for, by its channel. A family the map
 * does not name (news, say) can change any reason, like prices.
 */
export function awaitedFamilies(channel: string, pending: readonly string[]): string[] {
  return pending.filter((family) => {
    const channels = FAMILY_CHANNELS[family];
    return channels === undefined || channels === 'all' || channels.includes(channel);
  });
}

export interface GoodForGrid {
  cells: { market: 'up' | 'down'; people: 'up' | 'down'; ranks: number[] }[];
  unplaced: number[];
}

export function goodForGrid(reasons: readonly MoveReason[]): GoodForGrid {
  const cells: GoodForGrid['cells'] = [];
  for (const people of ['up', 'down'] as const) {
    for (const market of ['up', 'down'] as const) {
      cells.push({
        market,
        people,
        ranks: reasons.filter((r) => r.market_impact.direction === market && r.people_impact.direction === people).map((r) => r.rank),
      });
    }
  }
  const placed = new Set(cells.flatMap((cell) => cell.ranks));
  return { cells, unplaced: reasons.map((r) => r.rank).filter((rank) => !placed.has(rank)) };
}

/** "+1.2" / "−3.4": points and percentages on this screen carry the typographic minus. */
export function signed(value: number, decimals: number): string {
  const sign = value > 0 ? '+' : value < 0 ? MINUS : '';
  return `${sign}${halfEvenDigits(Math.abs(value), decimals)}`;
}

/** A reason's estimated points: its lines summed and rounded. */
export function reasonPoints(reason: MoveReason): number {
  return Math.round(reason.lines.reduce((sum, line) => sum + line.pts, 0));
}

/** A ledger id without a leading "L:" and with ":" read as " · ". */
export const ledgerLabel = (id: string): string => id.replace(/^L:/, '').replace(/:/g, ' · ');

/**
 * A figure beside the Nifty's close, named: the core's display when it names the figure itself,
 * else the name before it, so "+0.39%" reads "SENSEX +0.39%".
 */
export function namedFigure(name: string, display: string): string {
  return display.toLowerCase().includes(name.toLowerCase()) ? display : `${name} ${display}`;
}


export type ReasonEvidence =
  | { kind: 'receipt'; id: string; source: string; kind_: string; time: number | null; text: string; url: string | null; firstSeen: boolean }
  | { kind: 'missing'; id: string }
  | { kind: 'data'; key: string; source: string; time: number | null; display: string };

export function reasonEvidence(reason: MoveReason, report: Report, normalise: (url: unknown) => string | null): ReasonEvidence[] {
  const cards = reason.receipts.map((id): ReasonEvidence => {
    const receipt = report.receipts[id];
    if (!receipt) return { kind: 'missing', id };
    const published = receipt.published_ts ?? null;
    return {
      kind: 'receipt',
      id,
      source: receipt.source || receipt.kind,
      kind_: receipt.kind,
      time: published ?? receipt.fetched_ts ?? null,
      text: receipt.text,
      url: normalise(receipt.url),
      firstSeen: published === null,
    };
  });
  for (const key of reason.data) {
    const point = report.data[key];
    if (point) cards.push({ kind: 'data', key, source: point.source || 'Data', time: point.as_of, display: point.display });
  }
  return cards;
}

/** The footer line of a report. */
export function footerText(report: Report): string {
  const parts: string[] = [];
  const when = typeof report.as_of === 'number' ? istTime(report.as_of) : '—';
  const trigger = report.run?.trigger;
  if (trigger === 'manual') parts.push(`Ran manually ${when}`);
  else if (trigger) parts.push(`Built automatically ${when} (${triggerLabel(trigger)})`);
  else parts.push(`Built ${when}`);
  const sources = Object.keys(report.receipts).length;
  parts.push(`${sources} ${sources === 1 ? 'source' : 'sources'}`);
  if (report.verification) {
    const dropped = Object.values(report.verification.dropped).reduce((sum, n) => sum + n, 0);
    parts.push(`${report.verification.checked} claims checked, ${dropped} dropped`);
  }
  parts.push('Research, not advice.');
  return parts.join(' · ');
}

export function thinText(reasons: number): string {
  if (reasons === 0) return 'No reason met the evidence bar today.';
  return `Only ${reasons} ${reasons === 1 ? 'reason' : 'reasons'} met the evidence bar today.`;
}
