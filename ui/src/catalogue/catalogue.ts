// Helpers around the provider catalogue: lookup, grouping for pickers, the
// rule for switching the active provider, and the last-model memory.
import {
  rememberedModel as storedOrDefaultModel,
  rememberLastModel as storeLastModel,
  seedModelMemory as seedStoredModels,
} from '../store/model-memory';
import { pageStorage, type KeyValueStorage } from '../store/storage';
import { CATEGORY_LABELS, CATEGORY_ORDER, PROVIDERS, type ProviderCategory, type ProviderEntry } from './providers';

const BY_ID = new Map(PROVIDERS.map((entry) => [entry.id, entry]));

export function findProvider(id: string): ProviderEntry | undefined {
  return BY_ID.get(id);
}

/**
 * The entry, or a placeholder named by the id. The placeholder's key hint is
 * empty, so screens treat an unknown provider like one that signs in.
 */
export function namedProvider(id: string): ProviderEntry {
  return (
    findProvider(id) ?? {
      id,
      name: id,
      baseUrl: '',
      models: [],
      defaultModel: '',
      keyHint: '',
      keyURL: '',
      category: 'labs',
    }
  );
}

/** A provider that signs in instead of taking a key. */
export const signsIn = (entry: ProviderEntry): boolean => entry.keyHint === '';

export interface ProviderGroup {
  category: ProviderCategory;
  label: string;
  rows: ProviderEntry[];
}

/** The list's entries by category, in display order; empty categories are left out. */
export function groupedProviders(list: readonly ProviderEntry[]): ProviderGroup[] {
  return CATEGORY_ORDER.map((category) => ({
    category,
    label: CATEGORY_LABELS[category],
    rows: list.filter((entry) => entry.category === category),
  })).filter((group) => group.rows.length > 0);
}

/** Why the provider cannot become active with this key, or undefined when it can. */
export function switchRefusal(provider: ProviderEntry, key: string, activeId: string): string | undefined {
  if (provider.id === activeId || signsIn(provider) || key.trim() !== '') return undefined;
  return `Connect ${provider.name} with its own key first.`;
}

/** The stored model when the provider still lists it, else the provider's default. */
export function rememberedModel(id: string, storage: KeyValueStorage | null = pageStorage()): string {
  return storedOrDefaultModel(id, findProvider, storage) ?? namedProvider(id).defaultModel;
}

export function rememberLastModel(id: string, model: string, storage: KeyValueStorage | null = pageStorage()): void {
  storeLastModel(id, model, storage);
}

/** Seeds the memory from an imported map, for catalogue providers without a stored model. */
export function seedModelMemory(map: unknown, storage: KeyValueStorage | null = pageStorage()): void {
  seedStoredModels(map, (id) => BY_ID.has(id), storage);
}
