// Provider ids of the language-model catalogue, as far as the model memory
// needs them. The model-setup screens bring the full catalogue; until then no
// imported model is seeded, because none can be checked against it.
const CATALOGUE_PROVIDER_IDS = new Set<string>();

export function isCatalogueProvider(provider: string): boolean {
  return CATALOGUE_PROVIDER_IDS.has(provider);
}
