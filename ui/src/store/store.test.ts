import { describe, expect, it, vi } from 'vitest';
import { createAppStore } from './app-store';
import { bindWorkspaceSlot } from './workspace-slot';

const fresh = () => createAppStore({ storage: null });

describe('navigation', () => {
  it('select shows a surface; a workspace tab becomes where back returns', () => {
    const store = fresh();
    store.getState().select('portfolio');
    store.getState().select('news');
    expect(store.getState()).toMatchObject({ selection: 'news', lastWorkspaceItem: 'portfolio' });
    store.getState().returnToWorkspace();
    expect(store.getState().selection).toBe('portfolio');
  });

  it('show raises the composer focus for chat even when it is shown', () => {
    const store = fresh();
    store.getState().show('chat');
    store.getState().show('chat');
    expect(store.getState().composerFocusToken).toBe(2);
  });

  it('askAbout drafts a research request, ignoring a blank subject', () => {
    const store = fresh();
    store.getState().askAbout('   ');
    expect(store.getState().chatDraft).toBe('');
    store.getState().askAbout(' INFY ');
    expect(store.getState()).toMatchObject({ chatDraft: 'Research INFY against my current holdings.', selection: 'chat', composerFocusToken: 1 });
  });

  it('market: showing it clears the badge; setting the badge while shown does nothing', () => {
    const store = fresh();
    store.getState().setMarketNew(true);
    store.getState().select('market');
    expect(store.getState().marketNew).toBe(false);
    store.getState().setMarketNew(true);
    expect(store.getState().marketNew).toBe(false);
  });
});

describe('core connection', () => {
  it.each([
    { conn: 'connected', state: undefined, expected: { conn: 'connected', coreState: 'ready', launchError: null } },
    { conn: 'connecting', state: undefined, expected: { conn: 'connecting', coreState: undefined, launchError: 'x' } },
    { conn: 'disconnected', state: 'crashed', expected: { conn: 'disconnected', coreState: 'crashed', launchError: 'x' } },
  ] as const)('setConn $conn $state', ({ conn, state, expected }) => {
    const store = fresh();
    store.getState().setLaunchError('x');
    if (state) store.getState().setConn(conn, state);
    else store.getState().setConn(conn);
    expect(store.getState()).toMatchObject(expected);
  });
});

describe('zoom', () => {
  it('steps by a tenth inside 0.8–2.0', () => {
    const store = fresh();
    for (let i = 0; i < 15; i++) store.getState().zoomIn();
    expect(store.getState().zoom).toBe(2);
    for (let i = 0; i < 15; i++) store.getState().zoomOut();
    expect(store.getState().zoom).toBe(0.8);
    store.getState().resetZoom();
    expect(store.getState().zoom).toBe(1);
  });
});

describe('research run slot', () => {
  it('allows one run; only its own id notes turns or releases it; retiring raises the ticket', () => {
    const store = fresh();
    const ticket = store.getState().claimRun('stock', 'INFY');
    expect(ticket).toBe(1);
    expect(store.getState().claimRun('ipo', 'X')).toBeUndefined();
    store.getState().releaseRun(99);
    store.getState().noteRunTurn(99, 5);
    expect(store.getState().activeRun).toEqual({ id: 1, kind: 'stock', subject: 'INFY', turns: 0 });
    store.getState().noteRunTurn(1, 3);
    expect(store.getState().activeRun?.turns).toBe(3);
    store.getState().retireRun();
    expect(store.getState()).toMatchObject({ activeRun: null, runTicket: 2 });
  });
});

describe('chat drafts', () => {
  it('keeps a draft per session and the new chat’s under the empty key', () => {
    const store = fresh();
    store.getState().setChatDraft('new chat text');
    store.getState().openChatSession('s1');
    expect(store.getState()).toMatchObject({ chatSessionId: 's1', chatDraft: '', chatEpoch: 1 });
    store.getState().setChatDraft('s1 text');
    store.getState().newChat();
    expect(store.getState()).toMatchObject({ chatSessionId: null, chatDraft: 'new chat text', chatEpoch: 2 });
    store.getState().openChatSession('s1');
    expect(store.getState().chatDraft).toBe('s1 text');
    store.getState().openChatSession('s1');
    expect(store.getState().chatEpoch).toBe(3);
  });

  it('adopting a created session drops the new chat’s draft', () => {
    const store = fresh();
    store.getState().setChatDraft('hello');
    store.getState().openChatSession('s1');
    store.getState().adoptChatSession('s2');
    expect(store.getState().chatDrafts).toEqual({});
    expect(store.getState().chatSessionId).toBe('s2');
  });
});

describe('sign-out', () => {
  it('keeps zoom, selection, news market and the setup version; clears the session’s state', () => {
    const store = fresh();
    const s = store.getState();
    s.signIn('a@b.c', 'google', 1);
    s.zoomIn();
    s.select('portfolio');
    s.selectNewsMarket('risk');
    s.setSetupCompletedVersion('0.2.18');
    s.setDisplayName('Asha');
    s.setChatDraft('draft');
    s.claimRun('stock', 'TCS');
    s.setLaunchError('x');
    store.getState().signOut();
    expect(store.getState()).toMatchObject({
      zoom: 1.1,
      selection: 'portfolio',
      newsMarket: 'risk',
      setupCompletedVersion: '0.2.18',
      displayNameOverride: null,
      chatDraft: '',
      activeRun: null,
      session: null,
      phase: 'sign-in',
      conn: 'disconnected',
      coreState: 'stopped',
      sessionGeneration: 1,
      launchError: null,
    });
  });

  it('a slot setter bound before a sign-out writes nothing after it', () => {
    const store = fresh();
    const slot = bindWorkspaceSlot(store, 'research.filter', 'all');
    slot.write('open');
    expect(slot.read()).toBe('open');
    store.getState().signOut();
    slot.write((current) => `${current}!`);
    expect(store.getState().workspace).toEqual({});
  });
});

describe('preferences', () => {
  it('a duplicate or empty remembered model notifies nobody', () => {
    const store = fresh();
    store.getState().rememberModel('openai', 'gpt-5');
    const listener = vi.fn();
    store.subscribe(listener);
    store.getState().rememberModel('openai', 'gpt-5');
    store.getState().rememberModel('openai', '');
    expect(listener).not.toHaveBeenCalled();
    store.getState().rememberModel('openai', 'o4');
    expect(store.getState().rememberedModels).toEqual({ openai: ['gpt-5', 'o4'] });
  });

  it('display name is trimmed, blank clears it; choosing a microphone clears the import notice', () => {
    const store = fresh();
    store.getState().setDisplayName('  Asha ');
    expect(store.getState().displayNameOverride).toBe('Asha');
    store.getState().setDisplayName('   ');
    expect(store.getState().displayNameOverride).toBeNull();
    store.getState().mergeImported({ micImportNotice: true, micImportLabel: 'USB Mic' });
    store.getState().setMicDeviceId('dev-1');
    expect(store.getState()).toMatchObject({ micDeviceId: 'dev-1', micImportNotice: false, micImportLabel: null });
  });
});
