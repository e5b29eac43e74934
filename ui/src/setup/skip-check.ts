// Whether model setup can be skipped: the core already runs a usable model.
import type { LlmStatus } from '../ops/schemas/engine';

export interface SkipCheckDeps {
  runImport(): Promise<void>;
  engineLlm(): Promise<LlmStatus>;
  codexAuthStatus(): Promise<unknown>;
  providerKeys(): Promise<unknown>;
}

const field = (value: unknown, key: string): unknown =>
  typeof value === 'object' && value !== null ? (value as Record<string, unknown>)[key] : undefined;

/**
 * Done when the core's provider is codex with an approved ChatGPT sign-in,
 * or another provider whose key is set and stored as the active one. Every
 * error counts as not done.
 */
export async function setupAlreadyDone(deps: SkipCheckDeps): Promise<boolean> {
  await deps.runImport().catch(() => undefined);
  let llm: LlmStatus;
  try {
    llm = await deps.engineLlm();
  } catch {
    return false;
  }
  try {
    if (llm.provider === 'codex') return field(await deps.codexAuthStatus(), 'status') === 'approved';
    if (llm.provider === '' || !llm.key_set) return false;
    const keys = await deps.providerKeys();
    return (
      Array.isArray(keys) &&
      keys.some((entry) => field(entry, 'provider') === llm.provider && field(entry, 'stored') === true && field(entry, 'active') === true)
    );
  } catch {
    return false;
  }
}
