import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import type { OpenDossierAnswer, ResearchSubjectAnswer } from '../../ops/schemas/research';
import { createAppStore } from '../../store/app-store';
import { researchSubjectKey } from '../queries';
import { exchangeNotice, openDossierFlow, OPEN_TEXTS } from './open-dossier-flow';

interface Script {
  open?: Record<string, unknown>;
  state?: Record<string, unknown>;
  /** Runs between the two requests, as a user would. */
  between?: (store: ReturnType<typeof createAppStore>) => void;
}

function setup(script: Script) {
  const store = createAppStore({ storage: null, persist: false });
  store.getState().select('research');
  const queryClient = new QueryClient();
  const sent: unknown[][] = [];
  const ops = {
    openDossier: (subject: string, exchange?: string) => {
      sent.push(['research.open', subject, exchange]);
      return Promise.resolve({ ok: true, ...script.open } as unknown as OpenDossierAnswer);
    },
    researchSubject: (subject: string) => {
      sent.push(['research.state', subject]);
      script.between?.(store);
      return Promise.resolve({ ok: true, stages: [], dossier: { id: 1, subject, exchange: 'NSE' }, ...script.state } as unknown as ResearchSubjectAnswer);
    },
  };
  const open = (subject: string, exchange?: string, stillWanted?: () => boolean) =>
    openDossierFlow(queryClient, subject, exchange, stillWanted, { store, ops });
  return { store, queryClient, sent, open };
}

describe('the open-dossier flow', () => {
  it.each<[string, Script, string, string?]>([
    ['an empty subject', {}, OPEN_TEXTS.empty],
    ['ok false without detail', { open: { ok: false } }, OPEN_TEXTS.refused],
    ['ok false with detail', { open: { ok: false, detail: 'Unknown listing.' } }, 'Unknown listing.'],
    ['a tab change during the read', { between: (store) => store.getState().select('chat') }, OPEN_TEXTS.screenChanged],
    ['a sign-out during the read', { between: (store) => store.getState().signOut() }, OPEN_TEXTS.screenChanged],
    ['another subject opened meanwhile', { between: (store) => store.getState().openResearchSubject('INFY') }, OPEN_TEXTS.screenChanged],
    ['an answer without a dossier', { state: { dossier: undefined } }, OPEN_TEXTS.unreadable],
  ])('fails on %s', async (name, script, text) => {
    const { open, store } = setup(script);
    await expect(open(name === 'an empty subject' ? '  ' : 'tcs')).rejects.toThrow(text);
    expect(store.getState().researchOpenSubject).toBe(name === 'another subject opened meanwhile' ? 'INFY' : null);
  });

  it('is cancelled by its caller before anything is sent', async () => {
    const { open, sent } = setup({});
    await expect(open('TCS', undefined, () => false)).rejects.toThrow(OPEN_TEXTS.cancelled);
    expect(sent).toEqual([]);
  });

  it('opens the resolved subject, caches its answer and notes the warnings', async () => {
    const { open, store, queryClient, sent } = setup({
      open: { subject: 'HDFCBANK', created: true, subject_warning: 'Renamed.', prescreen_warning: 'Banks differ.' },
      state: { dossier: { id: 13, subject: 'HDFCBANK', exchange: 'NSE', freshness: null } },
    });
    const opened = await open(' hdfc ', 'bse');
    const notice = `Renamed. Banks differ. ${exchangeNotice('NSE', 'bse')}`;
    expect(opened).toEqual({ subject: 'HDFCBANK', detail: undefined, created: true, warning: notice });
    expect(sent).toEqual([
      ['research.open', 'HDFC', 'bse'],
      ['research.state', 'HDFCBANK'],
    ]);
    const state = store.getState();
    expect([state.selection, state.researchMode, state.researchOpenSubject]).toEqual(['research', 'stocks', 'HDFCBANK']);
    expect(state.workspace).toEqual({ 'dossier:HDFCBANK:openingNotice': notice, 'dossier:HDFCBANK:briefOpen': true });
    expect(queryClient.getQueryData(researchSubjectKey('HDFCBANK'))).toMatchObject({ dossier: { id: 13 } });
  });

  it('gives no exchange notice when only the case differs', async () => {
    const { open, store } = setup({});
    expect((await open('TCS', 'nse')).warning).toBe('');
    expect(store.getState().workspace['dossier:TCS:briefOpen']).toBeUndefined();
  });
});
