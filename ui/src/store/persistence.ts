// The persisted part of the interface store: which fields, how they are
// written, and the rules that read them back field by field.
import { isNewsMarket, isSettingsPane, isSurface, isWorkspaceTab } from './surfaces';
import type { NewsMarket, SettingsPane, Surface, WorkspaceTab } from './surfaces';
import { clampZoom } from './zoom';

export const UI_STORAGE_KEY = 'corvane.ui';

export interface PersistedFields {
  selection: Surface;
  zoom: number;
  settingsPane: SettingsPane | null;
  chatSessionId: string | null;
  newsMarket: NewsMarket;
  setupCompletedVersion: string | null;
  rememberedModels: Record<string, string[]>;
  displayNameOverride: string | null;
  micDeviceId: string | null;
  micImportNotice: boolean;
  micImportLabel: string | null;
  newsThumbnails: boolean;
  swiftImported: boolean;
  swiftImportVersion: number;
}

export const PERSISTED_KEYS = [
  'selection', 'zoom', 'settingsPane', 'chatSessionId', 'newsMarket', 'setupCompletedVersion', 'rememberedModels',
  'displayNameOverride', 'micDeviceId', 'micImportNotice', 'micImportLabel', 'newsThumbnails', 'swiftImported',
  'swiftImportVersion',
] as const satisfies readonly (keyof PersistedFields)[];

export function persistedRecord(state: PersistedFields): string {
  const picked: Record<string, unknown> = {};
  for (const key of PERSISTED_KEYS) picked[key] = state[key];
  return JSON.stringify({ state: picked, version: 0 });
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const nonBlank = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

function rememberedModelsFrom(value: unknown): Record<string, string[]> {
  if (!isRecord(value)) return {};
  const kept: Record<string, string[]> = {};
  for (const [provider, models] of Object.entries(value)) {
    if (Array.isArray(models) && models.every((model) => typeof model === 'string')) {
      kept[provider] = [...(models as string[])];
    }
  }
  return kept;
}

/** The loaded state: the persisted fields plus where "back" returns to. */
export interface LoadedState extends PersistedFields {
  lastWorkspaceItem: WorkspaceTab;
}

/** Reads the stored record; nothing in it can stop the interface from starting. */
export function loadPersisted(raw: string | null): LoadedState {
  let parsed: unknown = null;
  if (raw !== null) {
    try {
      parsed = JSON.parse(raw) as unknown;
    } catch {
      parsed = null;
    }
  }
  const record = isRecord(parsed) ? parsed : null;
  const usable = record !== null && !(typeof record['version'] === 'number' && record['version'] !== 0);
  const s: Record<string, unknown> = usable && isRecord(record['state']) ? record['state'] : {};

  const selection = isSurface(s['selection']) ? s['selection'] : 'chat';
  const storedMarket = s['newsMarket'];
  const importOutdated =
    s['swiftImported'] === true && !(typeof s['swiftImportVersion'] === 'number' && s['swiftImportVersion'] >= 2);

  return {
    selection,
    lastWorkspaceItem: isWorkspaceTab(s['selection']) ? s['selection'] : 'chat',
    zoom: clampZoom(s['zoom']),
    newsMarket: isNewsMarket(storedMarket) ? storedMarket : storedMarket === 'all' ? 'macro' : 'india',
    setupCompletedVersion: importOutdated
      ? null
      : typeof s['setupCompletedVersion'] === 'string'
        ? s['setupCompletedVersion']
        : null,
    chatSessionId: nonBlank(s['chatSessionId']) ? s['chatSessionId'] : null,
    micDeviceId: typeof s['micDeviceId'] === 'string' && s['micDeviceId'] !== '' ? s['micDeviceId'] : null,
    displayNameOverride: nonBlank(s['displayNameOverride']) ? s['displayNameOverride'] : null,
    micImportNotice: s['micImportNotice'] === true,
    swiftImported: s['swiftImported'] === true,
    micImportLabel: typeof s['micImportLabel'] === 'string' ? s['micImportLabel'] : null,
    newsThumbnails: typeof s['newsThumbnails'] === 'boolean' ? s['newsThumbnails'] : true,
    swiftImportVersion: typeof s['swiftImportVersion'] === 'number' ? s['swiftImportVersion'] : 0,
    settingsPane: isSettingsPane(s['settingsPane']) ? s['settingsPane'] : null,
    rememberedModels: rememberedModelsFrom(s['rememberedModels']),
  };
}
