// Answers made to fail: each breaks one rule of its op's answer shape. They
// live beside the unit tests and are never served by the stand-in core.
import { defaultAnswer } from '../../support/canned-answers';

export interface BrokenAnswer {
  name: string;
  op: string;
  /** Which of the op's answer schemas reads it (research.state has three). */
  schema?: number;
  answer: unknown;
  /** The dotted path the failure names; "" when the answer as a whole is wrong. */
  at: string;
}

type Json = Record<string, unknown>;
const base = (op: string): Json => structuredClone(defaultAnswer(op).body as Json);
const without = (record: Json, key: string): Json => {
  const copy = structuredClone(record);
  delete copy[key];
  return copy;
};
const state = base('state.get');
const history = base('chat.history');
const overview = base('portfolio.overview');
const holdings = overview['holdings'] as Json[];
const review = base('portfolio.manualReview');
const books = review['books'] as Json[];
const brokerSearch = base('brokers.search');
const research = base('research.state');
const dossiers = research['dossiers'] as Json[];

export const BROKEN_ANSWERS: BrokenAnswer[] = [
  { name: 'engine state without connected', op: 'state.get', answer: without(state, 'connected'), at: 'connected' },
  { name: 'engine state without uptime_s', op: 'state.get', answer: without(state, 'uptime_s'), at: 'uptime_s' },
  { name: 'engine state without version', op: 'state.get', answer: without(state, 'version'), at: 'version' },
  { name: 'engine state without llm', op: 'state.get', answer: without(state, 'llm'), at: 'llm' },
  { name: 'engine state whose llm lacks key_set', op: 'state.get', answer: { ...state, llm: { provider: 'openai', model: 'x' } }, at: 'llm.key_set' },
  { name: 'a chat message id of 0', op: 'chat.history', answer: { ...history, messages: [{ id: 0, role: 'user', content: 'a' }] }, at: 'messages.0.id' },
  { name: 'a chat message id of −1', op: 'chat.history', answer: { ...history, messages: [{ id: 1 }, { id: -1 }] }, at: 'messages.1.id' },
  { name: 'a raw_count of null (may be missing, never null)', op: 'chat.history', answer: { ...history, raw_count: null }, at: 'raw_count' },
  { name: 'a raw_count of 1.5', op: 'chat.history', answer: { ...history, raw_count: 1.5 }, at: 'raw_count' },
  { name: 'a profile answer without profile (may be null, not missing)', op: 'profile.get', answer: { ok: true }, at: 'profile' },
  { name: 'a plugin without id', op: 'plugins.list', answer: { ok: true, plugins: [{ name: 'x' }] }, at: 'plugins.0.id' },
  { name: 'a news item without url', op: 'news.gather', answer: { ok: true, items: [{ title: 'x' }] }, at: 'items.0.url' },
  { name: 'a capability warning that is a number', op: 'providers.capability', answer: { ok: true, warnings: [3] }, at: 'warnings.0' },
  { name: 'a planning answer without ok', op: 'planning.compute', answer: { op: 'position_size' }, at: 'ok' },
  { name: 'a holding without symbol', op: 'portfolio.overview', answer: { ...overview, holdings: [...holdings, { qty: 1 }] }, at: `holdings.${holdings.length}.symbol` },
  { name: 'totals without currency (may be null, not missing)', op: 'portfolio.overview', answer: { ...overview, totals: without(overview['totals'] as Json, 'currency') }, at: 'totals.currency' },
  { name: 'a price error without error', op: 'portfolio.overview', answer: { ...overview, errors: [{ symbol: 'AAPL' }] }, at: 'errors.0.error' },
  { name: 'a manual review whose ok is the text "true"', op: 'portfolio.manualReview', answer: { ...review, ok: 'true' }, at: 'ok' },
  { name: 'a manual review whose ok is false', op: 'portfolio.manualReview', answer: { ...review, ok: false }, at: 'ok' },
  { name: 'a manual book id of 1.5', op: 'portfolio.manualReview', answer: { ...review, books: [{ ...books[0], id: 1.5 }] }, at: 'books.0.id' },
  { name: 'a manual review without revision', op: 'portfolio.manualReview', answer: without(review, 'revision'), at: 'revision' },
  { name: 'a market-move state without clock', op: 'marketMove.state', answer: without(base('marketMove.state'), 'clock'), at: 'clock' },
  { name: 'a price point without ts', op: 'market.chart', answer: { points: [{ close: 1 }] }, at: 'points.0.ts' },
  { name: 'a dossier without id', op: 'research.state', schema: 0, answer: { ok: true, dossiers: [without(dossiers[0] as Json, 'id')] }, at: 'dossiers.0.id' },
  { name: 'a subject dossier whose id is a boolean', op: 'research.state', schema: 1, answer: { ok: true, dossier: { id: true } }, at: 'dossier.id' },
  { name: 'a falsifier candidate without text', op: 'research.briefSuggest', answer: { candidates: [{ rationale: 'r' }] }, at: 'candidates.0.text' },
  { name: 'IPO terms that are a number', op: 'ipo.open', answer: { ok: true, terms: 7 }, at: 'terms' },
  { name: 'a quality flag that is a number', op: 'ipo.state', answer: { ok: true, quality_flags: [1] }, at: 'quality_flags.0' },
  { name: 'a broker answer whose error is null', op: 'brokers.connections', answer: { ok: false, error: null }, at: 'error' },
  { name: 'a broker profile without display_name', op: 'brokers.search', answer: { ...brokerSearch, brokers: [without((brokerSearch['brokers'] as Json[])[0] as Json, 'display_name')] }, at: 'brokers.0.display_name' },
  { name: 'a broker profile whose caveat is null', op: 'brokers.detail', answer: { ok: true, broker: { ...((brokerSearch['brokers'] as Json[])[0] as Json), implementation_caveat: null } }, at: 'broker.implementation_caveat' },
  { name: 'a broker answer without ok', op: 'brokers.sync', answer: { status: 'complete' }, at: 'ok' },
];
