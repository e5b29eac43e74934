// Preferences kept across accounts: zoom, the microphone, the models
// remembered per provider, and the one-time import's marks.
import { defineSlice } from '../slice';
import { stepZoom } from '../zoom';
import type { PreferencesActions, PreferencesFields } from '../state';

export const preferencesSlice = defineSlice<PreferencesFields, PreferencesActions>({
  initial: {
    zoom: 1,
    micDeviceId: null,
    micImportNotice: false,
    micImportLabel: null,
    rememberedModels: {},
    swiftImported: false,
    swiftImportVersion: 0,
  },
  actions: ({ put, get }) => ({
    zoomIn: () => put({ zoom: stepZoom(get().zoom, 1) }),
    zoomOut: () => put({ zoom: stepZoom(get().zoom, -1) }),
    resetZoom: () => put({ zoom: 1 }),
    // Choosing a microphone answers the import's notice about the old one.
    setMicDeviceId: (id) => put({ micDeviceId: id, micImportNotice: false, micImportLabel: null }),
    rememberModel: (provider, model) => {
      if (model === '') return;
      const models = get().rememberedModels;
      const listed = models[provider] ?? [];
      if (listed.includes(model)) return;
      put({ rememberedModels: { ...models, [provider]: [...listed, model] } });
    },
  }),
});
