// Provider ids of the language-model catalogue, as far as the model memory
// needs them: an imported model is seeded only for a provider listed here.
import { findProvider } from './catalogue';

export function isCatalogueProvider(provider: string): boolean {
  return findProvider(provider) !== undefined;
}
