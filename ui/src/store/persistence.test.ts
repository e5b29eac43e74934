import { describe, expect, it } from 'vitest';
import { createAppStore } from './app-store';
import { UI_STORAGE_KEY } from './persistence';
import { MapStorage } from '../../tests/support/storage';

const stored = (state: Record<string, unknown>, version: unknown = 0) => JSON.stringify({ state, version });

function load(raw: string | null) {
  const storage = new MapStorage();
  if (raw !== null) storage.items.set(UI_STORAGE_KEY, raw);
  return createAppStore({ storage }).getState();
}

describe('load rules', () => {
  it.each([
    { name: 'zoom 2.37 → 2.0', raw: stored({ zoom: 2.37 }), expected: { zoom: 2 } },
    { name: 'zoom 0.84 → 0.8', raw: stored({ zoom: 0.84 }), expected: { zoom: 0.8 } },
    { name: 'zoom as text → 1', raw: stored({ zoom: '1.5' }), expected: { zoom: 1 } },
    { name: 'selection news keeps chat as the workspace', raw: stored({ selection: 'news' }), expected: { selection: 'news', lastWorkspaceItem: 'chat' } },
    { name: 'selection portfolio is also the workspace', raw: stored({ selection: 'portfolio' }), expected: { selection: 'portfolio', lastWorkspaceItem: 'portfolio' } },
    { name: 'selection home → chat', raw: stored({ selection: 'home' }), expected: { selection: 'chat', lastWorkspaceItem: 'chat' } },
    { name: 'news market all → macro', raw: stored({ newsMarket: 'all' }), expected: { newsMarket: 'macro' } },
    { name: 'news market unknown → india', raw: stored({ newsMarket: 'us' }), expected: { newsMarket: 'india' } },
    {
      name: 'an import at version 1 clears the setup version',
      raw: stored({ swiftImported: true, swiftImportVersion: 1, setupCompletedVersion: '0.2.17' }),
      expected: { setupCompletedVersion: null, swiftImported: true, swiftImportVersion: 1 },
    },
    { name: 'a current import keeps it', raw: stored({ swiftImported: true, swiftImportVersion: 2, setupCompletedVersion: '0.2.17' }), expected: { setupCompletedVersion: '0.2.17' } },
    { name: 'a record at version 1 is ignored', raw: stored({ zoom: 1.5, selection: 'news' }, 1), expected: { zoom: 1, selection: 'chat' } },
    {
      name: 'a model list holding a number is dropped, the others stay',
      raw: stored({ rememberedModels: { openai: ['gpt-5', 3], anthropic: ['claude'] } }),
      expected: { rememberedModels: { anthropic: ['claude'] } },
    },
    { name: 'blank chat session → null', raw: stored({ chatSessionId: '  ' }), expected: { chatSessionId: null } },
    { name: 'display name kept as stored', raw: stored({ displayNameOverride: ' Asha ' }), expected: { displayNameOverride: ' Asha ' } },
    { name: 'flags true only when exactly true', raw: stored({ micImportNotice: 'true', swiftImported: 1, newsThumbnails: 'no' }), expected: { micImportNotice: false, swiftImported: false, newsThumbnails: true } },
    { name: 'unknown pane → null', raw: stored({ settingsPane: 'billing' }), expected: { settingsPane: null } },
    { name: 'unparsable text starts clean', raw: '{oops', expected: { zoom: 1, selection: 'chat' } },
  ])('$name', ({ raw, expected }) => {
    expect(load(raw)).toMatchObject(expected);
  });

  it('starts with a storage that throws on every write', () => {
    const store = createAppStore({ storage: new MapStorage(true) });
    store.getState().zoomIn();
    expect(store.getState().zoom).toBe(1.1);
  });

  it('starts without any storage', () => {
    expect(createAppStore({ storage: null }).getState().phase).toBe('launching');
  });
});

describe('writing', () => {
  it('writes the fourteen persisted fields after every action, even one that changes nothing', () => {
    const storage = new MapStorage();
    const store = createAppStore({ storage });
    store.getState().select('chat');
    const record = JSON.parse(storage.items.get(UI_STORAGE_KEY) ?? '{}') as { state: object; version: number };
    expect(record.version).toBe(0);
    expect(Object.keys(record.state).sort()).toEqual(
      [
        'chatSessionId', 'displayNameOverride', 'micDeviceId', 'micImportLabel', 'micImportNotice', 'newsMarket',
        'newsThumbnails', 'rememberedModels', 'selection', 'settingsPane', 'setupCompletedVersion', 'swiftImportVersion',
        'swiftImported', 'zoom',
      ].sort(),
    );
  });

  it('never writes from a store that only reads (the tray page)', () => {
    const storage = new MapStorage();
    storage.items.set(UI_STORAGE_KEY, stored({ zoom: 1.5 }));
    const store = createAppStore({ storage, persist: false });
    store.getState().zoomIn();
    expect(storage.items.get(UI_STORAGE_KEY)).toBe(stored({ zoom: 1.5 }));
  });
});
