// One-time import of the earlier macOS edition's preferences. Runs once per
// page while the recorded import is older than version 2; any failure is
// ignored and the import is tried again on the next start.
import { clampZoom } from './zoom';
import { isSettingsPane, isSurface } from './surfaces';
import type { AppFields, AppStore } from './app-store';
import { seedModelMemory } from './model-memory';

export const CURRENT_IMPORT_VERSION = 2;

const PROVIDER_ID = /^[a-z0-9][a-z0-9_]{0,39}$/;

const text = (value: unknown): string | null =>
  typeof value === 'string' && value.trim() !== '' ? value.trim() : null;

/** The store changes an import answer asks for, each only under its own condition. */
export function importedFields(state: AppFields, answer: Record<string, unknown>): Partial<AppFields> {
  const patch: Partial<AppFields> = {};
  const displayName = text(answer['display_name']);
  if (state.displayNameOverride === null && displayName) patch.displayNameOverride = displayName;

  const zoom = answer['ui_zoom'];
  if (state.zoom === 1 && typeof zoom === 'number' && Number.isFinite(zoom) && zoom !== 1) patch.zoom = clampZoom(zoom);

  const market = typeof answer['news_market'] === 'string' ? answer['news_market'].trim() : '';
  if (state.newsMarket === 'india' && (market === 'macro' || market === 'risk')) patch.newsMarket = market;

  if (state.newsThumbnails && answer['news_show_thumbnails'] === false) patch.newsThumbnails = false;

  const chatSession = text(answer['chat_session_id']);
  if (state.chatSessionId === null && chatSession) patch.chatSessionId = chatSession;

  const selection = answer['selection'];
  if (!state.swiftImported && state.selection === 'chat') {
    const mapped =
      selection === 'home' ? 'chat' : selection === 'connections' || selection === 'plugins' ? 'settings' : selection;
    if (isSurface(mapped)) patch.selection = mapped;
  }

  if (state.settingsPane === null) {
    const pane =
      selection === 'plugins' ? 'plugins' : selection === 'connections' ? 'connections' : answer['settings_pane'];
    if (isSettingsPane(pane)) patch.settingsPane = pane;
  }

  const models = answer['model_by_provider'];
  if (typeof models === 'object' && models !== null && !Array.isArray(models)) {
    const remembered = { ...state.rememberedModels };
    let changed = false;
    for (const [provider, model] of Object.entries(models)) {
      const trimmed = text(model);
      if (provider in remembered || !PROVIDER_ID.test(provider) || !trimmed) continue;
      remembered[provider] = [trimmed];
      changed = true;
    }
    if (changed) patch.rememberedModels = remembered;
  }

  const inputUid = answer['audio_input_uid'];
  if (state.micDeviceId === null && inputUid !== undefined && inputUid !== null && inputUid !== 'system_default') {
    patch.micImportNotice = true;
    patch.micImportLabel = text(answer['audio_input_name']);
  }
  return patch;
}

export async function runSwiftImport(
  store: AppStore,
  swiftImport: () => Promise<unknown>,
  isKnownProvider: (provider: string) => boolean,
): Promise<void> {
  if (store.getState().swiftImportVersion >= CURRENT_IMPORT_VERSION) return;
  try {
    const answer = await swiftImport();
    if (typeof answer !== 'object' || answer === null || Array.isArray(answer)) return;
    const record = answer as Record<string, unknown>;
    if ('model_by_provider' in record) seedModelMemory(record['model_by_provider'], isKnownProvider);
    const state = store.getState();
    state.mergeImported({
      ...importedFields(state, record),
      swiftImported: true,
      swiftImportVersion: CURRENT_IMPORT_VERSION,
    });
  } catch {
    // Refused (the tray window) or failed: tried again on the next start.
  }
}
