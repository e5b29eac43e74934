// Opening a dossier for a subject from anywhere (the picker, the portfolio,
// voice): open it on the core, read it, and show it in the research tab,
// unless the screen moved on while the two requests were out.
import type { QueryClient } from '@tanstack/react-query';
import { researchOps } from '../../ops/research-ops';
import { appStore, type AppStore } from '../../store/app-store';
import { RESEARCH_LIST_KEY, researchSubjectKey } from '../queries';

export const OPEN_TEXTS = {
  cancelled: 'The navigation was cancelled.',
  empty: 'Choose a company first.',
  refused: 'The dossier could not be opened.',
  screenChanged: 'The screen changed before the dossier could be shown.',
  unreadable: 'The dossier was opened but could not be read. Retry from Research.',
} as const;

export interface OpenedDossier {
  subject: string;
  detail: string | undefined;
  created: boolean;
  /** The opening notice: the warnings joined by a space, or empty. */
  warning: string;
}

export interface OpenDossierDeps {
  store: AppStore;
  ops: Pick<typeof researchOps, 'openDossier' | 'researchSubject'>;
}

const DEFAULT_DEPS: OpenDossierDeps = { store: appStore, ops: researchOps };

export const openingNoticeKey = (subject: string) => `dossier:${subject}:openingNotice`;
export const briefOpenKey = (subject: string) => `dossier:${subject}:briefOpen`;

/** The notice shown when a saved dossier keeps an exchange other than the one asked for. */
export const exchangeNotice = (saved: string, asked: string): string =>
  `This saved dossier uses ${saved}. The requested ${asked} listing did not change its exchange or revision.`;

export async function openDossierFlow(
  queryClient: QueryClient,
  subject: string,
  exchange?: string,
  stillWanted: () => boolean = () => true,
  deps: OpenDossierDeps = DEFAULT_DEPS,
): Promise<OpenedDossier> {
  const { store, ops } = deps;
  const before = store.getState();
  const snapshot = { generation: before.sessionGeneration, selection: before.selection, open: before.researchOpenSubject };
  if (!stillWanted()) throw new Error(OPEN_TEXTS.cancelled);

  const requested = subject.trim().toUpperCase();
  if (requested === '') throw new Error(OPEN_TEXTS.empty);

  const opened = await ops.openDossier(requested, exchange);
  if (opened.ok !== true) throw new Error(opened.detail ?? OPEN_TEXTS.refused);
  const resolved = opened.subject ?? opened.dossier?.subject ?? requested;
  const answer = await ops.researchSubject(resolved);

  const now = store.getState();
  if (
    !stillWanted() ||
    now.sessionGeneration !== snapshot.generation ||
    now.selection !== snapshot.selection ||
    now.researchOpenSubject !== snapshot.open
  ) {
    throw new Error(OPEN_TEXTS.screenChanged);
  }
  if (!answer.dossier) throw new Error(OPEN_TEXTS.unreadable);

  queryClient.setQueryData(researchSubjectKey(resolved), answer);
  void queryClient.invalidateQueries({ queryKey: RESEARCH_LIST_KEY });

  const warnings: string[] = [];
  if (opened.subject_warning) warnings.push(opened.subject_warning);
  if (opened.prescreen_warning) warnings.push(opened.prescreen_warning);
  const saved = answer.dossier.exchange;
  if (exchange && saved !== undefined && saved.toLowerCase() !== exchange.toLowerCase()) {
    warnings.push(exchangeNotice(saved, exchange));
  }
  const warning = warnings.join(' ');
  now.setWorkspace(openingNoticeKey(resolved), warning);
  if (opened.created === true) now.setWorkspace(briefOpenKey(resolved), true);
  store.getState().openResearchInRail(resolved);
  return { subject: resolved, detail: opened.detail, created: opened.created === true, warning };
}
