import type { QueryClient } from '@tanstack/react-query';
import type { PortfolioOverviewAnswer, Holding } from '../../ops/schemas/portfolio';
import type { ResearchSubjectAnswer } from '../../ops/schemas/research';
import { holdingKey } from '../../portfolio/model';
import { ENGINE_STATE_KEY, PORTFOLIO_OVERVIEW_KEY } from '../../queries/keys';
import { researchSubjectKey } from '../../research/queries';
import { KITE_STATUS_KEY } from '../../holdings/keys';
import type { AppState } from '../../store/app-store';
import type { ContextInputs, OpenDossier } from './context-snapshot';

// Reads what the snapshot needs from the store and the query cache, without
// fetching anything.

export const OPEN_ROW_KEY = 'portfolio:selected';

/** The cached overview's holdings; empty without an answer. */
export function cachedHoldings(client: QueryClient): Holding[] {
  return client.getQueryData<PortfolioOverviewAnswer>(PORTFOLIO_OVERVIEW_KEY)?.holdings ?? [];
}

/** The open portfolio row's key, when one is open. */
export function openRowKey(state: Pick<AppState, 'workspace'>): string | null {
  const key = state.workspace[OPEN_ROW_KEY];
  return typeof key === 'string' && key !== '' ? key : null;
}

export type ScreenFacts = Pick<
  AppState,
  'selection' | 'focusSymbol' | 'researchOpenSubject' | 'ipoOpenOfferingID' | 'activeRun' | 'workspace' | 'sessionGeneration'
>;

export function gatherContextInputs(state: ScreenFacts, client: QueryClient, appVersion: string, now: Date): ContextInputs {
  const key = openRowKey(state);
  const row = key === null ? undefined : cachedHoldings(client).find((h) => holdingKey(h) === key);
  const subject = state.researchOpenSubject;
  const subjectAnswer = subject ? client.getQueryData<ResearchSubjectAnswer>(researchSubjectKey(subject)) : undefined;
  const subjectAnswers = client
    .getQueriesData<ResearchSubjectAnswer>({ queryKey: ['research', 'subject'] })
    .map(([, data]) => data)
    .filter((data): data is ResearchSubjectAnswer => typeof data === 'object' && data !== null);
  return {
    surface: state.selection,
    focusSymbol: state.focusSymbol,
    openRow: row ? { symbol: row.symbol, ...(row.exchange ? { exchange: row.exchange } : {}) } : null,
    researchOpenSubject: subject,
    ipoOpenOfferingId: state.ipoOpenOfferingID,
    openDossier: (subjectAnswer?.dossier as OpenDossier | undefined) ?? null,
    activeRunSubject: state.activeRun?.subject ?? null,
    subjectAnswers: subjectAnswers as ContextInputs['subjectAnswers'],
    engineState: client.getQueryData(ENGINE_STATE_KEY),
    kiteStatus: client.getQueryData(KITE_STATUS_KEY),
    appVersion,
    now,
  };
}

/** The facts that must not change while a snapshot is computed. */
export function screenIdentity(state: ScreenFacts): string {
  return JSON.stringify([state.sessionGeneration, state.selection, state.researchOpenSubject, openRowKey(state), state.activeRun?.id ?? null]);
}

/** The screen or the account changed while a snapshot was taken; its message is shown as it is. */
export class ContextChangedError extends Error {
  constructor(text: string) {
    super(text);
    this.name = 'ContextChangedError';
  }
}
