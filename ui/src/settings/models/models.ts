// The Models pane's rules: which providers count as connected, the model
// choices of the active one, what can be added, and what each change sends.
import { findProvider, namedProvider, signsIn } from '../../catalogue/catalogue';
import { PROVIDERS, type ProviderEntry } from '../../catalogue/providers';

export const RUN_GUARD_TEXT = 'A run is in progress — this model finishes it.';

export interface ProviderKeyRow {
  provider: string;
  stored: boolean;
  active: boolean;
}

export interface ActiveModel {
  /** The active provider id; empty when none. */
  provider: string;
  model: string;
  keySet: boolean;
}

/** What the core reports of its model in `state.get`. */
export interface ReportedModel {
  provider: string;
  model: string;
  key_set: boolean;
}

/**
 * The active model: the core's own report while it can give one; otherwise the
 * provider the vault marks active, on the model last used with it, so an
 * offline core never makes a stored provider read as disconnected.
 */
export function activeModel(reported: ReportedModel | undefined, rows: readonly ProviderKeyRow[], lastModel: (provider: string) => string): ActiveModel {
  if (reported) return { provider: reported.provider, model: reported.model, keySet: reported.key_set };
  const row = rows.find((candidate) => candidate.active);
  return row ? { provider: row.provider, model: lastModel(row.provider), keySet: row.stored } : { provider: '', model: '', keySet: false };
}

/** The active provider is connected when its key is set, or, for one that signs in, when its approval is confirmed. */
export function isConnected(active: ActiveModel, approved: boolean): boolean {
  if (active.provider === '') return false;
  return signsIn(namedProvider(active.provider)) ? approved : active.keySet;
}

/** Catalogue providers with a stored key or the active flag, plus the connected active one, in catalogue order. */
export function connectedProviders(rows: readonly ProviderKeyRow[], active: ActiveModel, approved: boolean): ProviderEntry[] {
  const ids = new Set(rows.filter((row) => (row.stored || row.active) && (row.provider !== 'codex' || approved)).map((row) => row.provider));
  if (isConnected(active, approved)) ids.add(active.provider);
  return PROVIDERS.filter((entry) => ids.has(entry.id));
}

export function addableProviders(connected: readonly ProviderEntry[]): ProviderEntry[] {
  const taken = new Set(connected.map((entry) => entry.id));
  return PROVIDERS.filter((entry) => !taken.has(entry.id));
}

/** The catalogue's models, then the remembered ones; the active model first when it is in neither. */
export function modelChoices(entry: ProviderEntry, remembered: readonly string[], activeModel: string): string[] {
  const choices = [...entry.models];
  for (const model of remembered) if (!choices.includes(model)) choices.push(model);
  if (activeModel !== '' && !choices.includes(activeModel)) choices.unshift(activeModel);
  return choices;
}

/**
 * What "Switch" stores: the provider, the model and its catalogue base URL.
 * A local server's address is the user's own, typed at set-up; while one is
 * stored it is kept, never replaced by the catalogue default.
 */
export function switchValues(entry: ProviderEntry, model: string, baseUrlStored: boolean): Record<string, string> {
  const values: Record<string, string> = { LLM_PROVIDER: entry.id, LLM_MODEL: model };
  const keepTyped = entry.id === 'local' && baseUrlStored;
  if (!keepTyped && entry.baseUrl !== '') values['LLM_BASE_URL'] = entry.baseUrl;
  return values;
}

/** What adding a provider stores: it becomes the active one, with the key when one was typed. */
export function addValues(entry: ProviderEntry, baseUrl: string, key: string): Record<string, string> {
  const values: Record<string, string> = { LLM_PROVIDER: entry.id, LLM_MODEL: entry.defaultModel, LLM_BASE_URL: baseUrl };
  if (key !== '') values['LLM_API_KEY'] = key;
  return values;
}

export const isCatalogueModel = (entry: ProviderEntry, model: string): boolean => entry.models.includes(model);

export const catalogueEntry = findProvider;
