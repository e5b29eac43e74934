import { describe, expect, it } from 'vitest';
import { MapStorage } from '../../tests/support/storage';
import { createAppStore, INITIAL_FIELDS } from './app-store';
import { PERSISTED_KEYS, UI_STORAGE_KEY } from './persistence';
import { chatSlice } from './slices/chat';
import { chatViewSlice } from './slices/chat-view';
import { coreConnectionSlice } from './slices/core-connection';
import { marketSlice } from './slices/market';
import { navigationSlice } from './slices/navigation';
import { newsSlice } from './slices/news';
import { preferencesSlice } from './slices/preferences';
import { researchSlice } from './slices/research';
import { sessionSlice } from './slices/session';
import { workspaceSlice } from './slices/workspace';
// A record written by the single-file store this one was split from, every field away from its default.
import writtenRecord from './testdata/written-record.json';

const SLICES = {
  navigationSlice,
  sessionSlice,
  coreConnectionSlice,
  workspaceSlice,
  chatSlice,
  chatViewSlice,
  researchSlice,
  marketSlice,
  newsSlice,
  preferencesSlice,
};

describe('the persisted record across slices', () => {
  it('reads a record the earlier store wrote, field by field, and writes the same bytes back', () => {
    const storage = new MapStorage();
    const bytes = JSON.stringify(writtenRecord);
    storage.items.set(UI_STORAGE_KEY, bytes);
    const store = createAppStore({ storage });
    expect(store.getState()).toMatchObject({ ...writtenRecord.state, lastWorkspaceItem: 'chat' });
    store.getState().setShowPalette(true);
    expect(storage.items.get(UI_STORAGE_KEY)).toBe(bytes);
  });

  it('every persisted field belongs to exactly one slice, and no two slices claim a field', () => {
    const owners = new Map<string, string[]>();
    for (const [name, slice] of Object.entries(SLICES)) {
      for (const field of Object.keys(slice.initial)) owners.set(field, [...(owners.get(field) ?? []), name]);
    }
    expect([...owners].filter(([, names]) => names.length > 1)).toEqual([]);
    expect(PERSISTED_KEYS.filter((key) => owners.get(key)?.length !== 1)).toEqual([]);
    expect([...owners.keys()].sort()).toEqual(Object.keys(INITIAL_FIELDS).sort());
  });
});

describe('sign-out across slices', () => {
  it('clears each slice’s account state and keeps what belongs to the machine', () => {
    const storage = new MapStorage();
    storage.items.set(UI_STORAGE_KEY, JSON.stringify(writtenRecord));
    const store = createAppStore({ storage });
    const s = () => store.getState();
    s().signIn('asha@example.com', 'google', 1);
    s().setPhase('shell');
    s().setConn('connected');
    s().setWorkspace('portfolio.sort', 'value');
    s().setChatDraft('half a question');
    s().claimRun('stock', 'INFY');
    s().setMarketNew(true);
    s().toggleSideColumn('chat');
    const before = s();

    s().signOut();

    expect(s()).toMatchObject({
      session: null,
      phase: 'sign-in',
      sessionGeneration: before.sessionGeneration + 1,
      displayNameOverride: null,
      conn: 'disconnected',
      coreState: 'stopped',
      workspace: {},
      chatDraft: '',
      chatSessionId: null,
      chatEpoch: before.chatEpoch + 1,
      activeRun: null,
      runTicket: before.runTicket + 1,
      marketNew: false,
      hiddenSideColumns: [],
      // Kept: the machine's preferences and where the window was.
      selection: writtenRecord.state.selection,
      zoom: writtenRecord.state.zoom,
      newsMarket: writtenRecord.state.newsMarket,
      setupCompletedVersion: writtenRecord.state.setupCompletedVersion,
      rememberedModels: writtenRecord.state.rememberedModels,
      micDeviceId: writtenRecord.state.micDeviceId,
    });
  });
});
