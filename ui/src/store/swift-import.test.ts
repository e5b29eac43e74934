import { describe, expect, it } from 'vitest';
import { createAppStore } from './app-store';
import { matchImportedMicrophone, matchMicrophone, normaliseMicLabel } from './mic-matcher';
import { MODEL_MEMORY_KEY, readModelMemory, rememberedModel, rememberLastModel, seedModelMemory } from './model-memory';
import { runSwiftImport } from './swift-import';
import { MapStorage } from '../../tests/support/storage';

describe('earlier edition import', () => {
  it('merges each value under its condition and records the import', async () => {
    const store = createAppStore({ storage: null });
    await runSwiftImport(
      store,
      async () => ({
        display_name: ' Asha ',
        ui_zoom: 1.27,
        news_market: ' risk ',
        news_show_thumbnails: false,
        chat_session_id: 's-9',
        selection: 'connections',
        model_by_provider: { openai: ' gpt-5 ', 'Bad-Id': 'x', anthropic: '  ' },
        audio_input_uid: 'usb-1',
        audio_input_name: ' USB Mic ',
      }),
      () => false,
    );
    expect(store.getState()).toMatchObject({
      displayNameOverride: 'Asha',
      zoom: 1.3,
      newsMarket: 'risk',
      newsThumbnails: false,
      chatSessionId: 's-9',
      selection: 'settings',
      settingsPane: 'connections',
      rememberedModels: { openai: ['gpt-5'] },
      micImportNotice: true,
      micImportLabel: 'USB Mic',
      swiftImported: true,
      swiftImportVersion: 2,
    });
  });

  it('ignores a refusal and does not run again once current', async () => {
    const store = createAppStore({ storage: null });
    await runSwiftImport(store, () => Promise.reject('Command swift_import not allowed by ACL'), () => true);
    expect(store.getState().swiftImported).toBe(false);
    store.getState().mergeImported({ swiftImportVersion: 2 });
    let called = false;
    await runSwiftImport(store, async () => ((called = true), {}), () => true);
    expect(called).toBe(false);
  });

  it('keeps the microphone notice away when the system default was used', async () => {
    const store = createAppStore({ storage: null });
    await runSwiftImport(store, async () => ({ audio_input_uid: 'system_default' }), () => true);
    expect(store.getState().micImportNotice).toBe(false);
  });
});

describe('model memory', () => {
  const catalogue = (provider: string) =>
    provider === 'openai' ? { models: ['gpt-5', 'o4'], defaultModel: 'gpt-5' } : undefined;

  it('answers the stored model when the catalogue lists it, else the default', () => {
    const storage = new MapStorage();
    rememberLastModel('openai', 'o4', storage);
    expect(rememberedModel('openai', catalogue, storage)).toBe('o4');
    rememberLastModel('openai', 'retired-model', storage);
    expect(rememberedModel('openai', catalogue, storage)).toBe('gpt-5');
  });

  it('seeds only known providers without a stored model, with short non-blank models', () => {
    const storage = new MapStorage();
    rememberLastModel('openai', 'o4', storage);
    seedModelMemory({ openai: 'gpt-5', groq: ' llama ', other: 'x', long: 'y'.repeat(161) }, (p) => p !== 'other', storage);
    expect(readModelMemory(storage)).toEqual({ openai: 'o4', groq: 'llama' });
  });

  it('reads unparsable contents as empty and ignores a storage that throws', () => {
    const storage = new MapStorage();
    storage.items.set(MODEL_MEMORY_KEY, '[1,2]');
    expect(readModelMemory(storage)).toEqual({});
    expect(() => rememberLastModel('openai', 'o4', new MapStorage(true))).not.toThrow();
  });
});

describe('imported microphone', () => {
  it.each([
    ['Default - USB Mic', 'usb mic'],
    ['  default-USB Mic ', 'usb mic'],
    ['ＵＳＢ Mic', 'usb mic'],
  ])('normalises %j', (label, expected) => {
    expect(normaliseMicLabel(label)).toBe(expected);
  });

  const inputs = [
    { deviceId: 'default', label: 'Default - USB Mic' },
    { deviceId: 'usb-1', label: 'USB Mic' },
    { deviceId: 'int-1', label: 'Built-in' },
    { deviceId: 'int-2', label: 'Built-in' },
  ];
  it.each([
    ['USB Mic', 'usb-1'],
    ['Built-in', undefined],
    ['Missing', undefined],
  ])('%s matches %s', (label, expected) => {
    expect(matchMicrophone(label, inputs)).toBe(expected);
  });

  it('fetches an unknown label from the import and chooses the single match', async () => {
    const store = createAppStore({ storage: null });
    store.getState().mergeImported({ micImportNotice: true, micImportLabel: null });
    await matchImportedMicrophone(store, {
      swiftImport: async () => ({ audio_input_name: 'USB Mic' }),
      listInputs: async () => inputs,
      onDevicesChanged: () => () => undefined,
    });
    expect(store.getState()).toMatchObject({ micDeviceId: 'usb-1', micImportNotice: false });
  });
});
