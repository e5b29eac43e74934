// The last model chosen per language-model provider, kept apart from the
// interface store under its own key. Every storage failure is ignored.
import { pageStorage, readItem, writeItem, type KeyValueStorage } from './storage';

export const MODEL_MEMORY_KEY = 'corvane.llm.modelByProvider';

/** What the model memory needs of the provider catalogue. */
export interface CatalogueEntry {
  models: readonly string[];
  defaultModel: string;
}
export type CatalogueLookup = (provider: string) => CatalogueEntry | undefined;

export function readModelMemory(storage: KeyValueStorage | null = pageStorage()): Record<string, string> {
  const raw = readItem(storage, MODEL_MEMORY_KEY);
  if (raw === null) return {};
  try {
    const parsed = JSON.parse(raw) as unknown;
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return {};
    const memory: Record<string, string> = {};
    for (const [provider, model] of Object.entries(parsed)) if (typeof model === 'string') memory[provider] = model;
    return memory;
  } catch {
    return {};
  }
}

function writeModelMemory(memory: Record<string, string>, storage: KeyValueStorage | null): void {
  writeItem(storage, MODEL_MEMORY_KEY, JSON.stringify(memory));
}

/** The stored model when the provider's catalogue lists it, else the provider's default. */
export function rememberedModel(
  provider: string,
  catalogue: CatalogueLookup,
  storage: KeyValueStorage | null = pageStorage(),
): string | undefined {
  const entry = catalogue(provider);
  if (!entry) return undefined;
  const stored = readModelMemory(storage)[provider];
  return stored !== undefined && entry.models.includes(stored) ? stored : entry.defaultModel;
}

export function rememberLastModel(
  provider: string,
  model: string,
  storage: KeyValueStorage | null = pageStorage(),
): void {
  if (provider === '' || model === '') return;
  writeModelMemory({ ...readModelMemory(storage), [provider]: model }, storage);
}

/** Seeds providers that have no stored model yet from an imported map. */
export function seedModelMemory(
  imported: unknown,
  isKnownProvider: (provider: string) => boolean,
  storage: KeyValueStorage | null = pageStorage(),
): void {
  if (typeof imported !== 'object' || imported === null || Array.isArray(imported)) return;
  const memory = readModelMemory(storage);
  for (const [provider, model] of Object.entries(imported)) {
    if (provider in memory || !isKnownProvider(provider)) continue;
    if (typeof model !== 'string' || model.trim() === '' || model.length > 160) continue;
    memory[provider] = model.trim();
  }
  writeModelMemory(memory, storage);
}
