// "Launch Corvane": save the chosen model into the vault's llm scope, record
// that setup was completed, then continue to the workspace or, when the core
// holds no research profile yet, to the profile onboarding.
import { errorText } from '../bridge/error-text';
import { signsIn } from '../catalogue/catalogue';
import { loopbackBaseURL } from '../catalogue/loopback';
import { LOOPBACK_REFUSAL_SETUP, type ProviderEntry } from '../catalogue/providers';
import type { AppStore } from '../store/app-store';
import { clearSetupRerun } from '../shared/setup-rerun';

export interface LaunchChoice {
  provider: ProviderEntry;
  model: string;
  key: string;
  loopbackUrl: string;
}

export type LaunchValues = { values: Record<string, string> } | { refusal: string };

/** The llm-scope values to store, or the refusal of a base URL that is not loopback. */
export function launchValues({ provider, model, key, loopbackUrl }: LaunchChoice): LaunchValues {
  const baseUrl = provider.id === 'local' ? loopbackBaseURL(loopbackUrl) : provider.baseUrl;
  if (baseUrl === undefined) return { refusal: LOOPBACK_REFUSAL_SETUP };
  const values: Record<string, string> = {
    LLM_PROVIDER: provider.id,
    LLM_MODEL: model.trim(),
    LLM_BASE_URL: baseUrl,
  };
  const trimmedKey = key.trim();
  if (!signsIn(provider) && trimmedKey !== '') values['LLM_API_KEY'] = trimmedKey;
  return { values };
}

export interface LaunchDeps {
  store: AppStore;
  appVersion(): string;
  saveSecrets(scope: string, values: Readonly<Record<string, string>>): Promise<unknown>;
  markEngineStateStale(): void;
  readProfile(): Promise<{ profile?: unknown }>;
}

/** Runs the launch; answers false when the form stays (the reason is in `lastError`). */
export async function launchSetup(choice: LaunchChoice, deps: LaunchDeps): Promise<boolean> {
  const { store } = deps;
  store.getState().setError(null);
  const planned = launchValues(choice);
  if ('refusal' in planned) {
    store.getState().setError(planned.refusal);
    return false;
  }
  try {
    await deps.saveSecrets('llm', planned.values);
  } catch (failure) {
    store.getState().setError(errorText(failure));
    return false;
  }
  deps.markEngineStateStale();
  store.getState().setSetupCompletedVersion(deps.appVersion());
  clearSetupRerun();
  const hasProfile = await deps.readProfile().then(
    (answer) => answer.profile !== null && answer.profile !== undefined,
    () => false,
  );
  store.getState().setPhase(hasProfile ? 'shell' : 'onboarding');
  return true;
}
