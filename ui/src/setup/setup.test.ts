import { describe, expect, it, vi } from 'vitest';
import { findProvider } from '../catalogue/catalogue';
import type { ProviderEntry } from '../catalogue/providers';
import {
  APPROVAL_WAIT_CAP_MS,
  approvalView,
  expiryDelay,
  readApproval,
  shouldPoll,
  type ApprovalInputs,
} from '../shared/codex/approval';
import { launchSetup, launchValues, type LaunchDeps } from './launch';
import { clearSetupRerun, requestSetupRerun, setupRerunRequested } from '../shared/setup-rerun';
import { setupAlreadyDone, type SkipCheckDeps } from './skip-check';
import { createAppStore } from '../store/app-store';

const provider = (id: string): ProviderEntry => {
  const entry = findProvider(id);
  if (!entry) throw new Error(id);
  return entry;
};

describe('the setup skip check', () => {
  const deps = (patch: Partial<SkipCheckDeps>): SkipCheckDeps => ({
    runImport: async () => undefined,
    engineLlm: async () => ({ provider: 'openai', model: 'gpt-6-luna', key_set: true }),
    codexAuthStatus: async () => ({ status: 'approved' }),
    providerKeys: async () => [{ provider: 'openai', stored: true, active: true }],
    ...patch,
  });
  const fail = async () => Promise.reject(new Error('no'));

  it.each<[string, Partial<SkipCheckDeps>, boolean]>([
    ['openai with a stored, active key', {}, true],
    ['the key is not set in the core', { engineLlm: async () => ({ provider: 'openai', model: 'm', key_set: false }) }, false],
    ['no provider', { engineLlm: async () => ({ provider: '', model: '', key_set: true }) }, false],
    ['the stored key is not the active one', { providerKeys: async () => [{ provider: 'openai', stored: true, active: false }] }, false],
    ['another provider is listed', { providerKeys: async () => [{ provider: 'groq', stored: true, active: true }] }, false],
    ['codex approved', { engineLlm: async () => ({ provider: 'codex', model: 'm', key_set: false }) }, true],
    ['codex pending', { engineLlm: async () => ({ provider: 'codex', model: 'm', key_set: true }), codexAuthStatus: async () => ({ status: 'pending' }) }, false],
    ['state.get failing', { engineLlm: fail }, false],
    ['llm_provider_keys failing', { providerKeys: fail }, false],
    ['the import failing does not matter', { runImport: fail }, true],
  ])('%s: done %s', async (_name, patch, done) => {
    expect(await setupAlreadyDone(deps(patch))).toBe(done);
  });
});

describe('launch', () => {
  it.each([
    {
      name: 'local with a trailing slash',
      choice: { provider: provider('local'), model: ' qwen3.8 ', key: ' k ', loopbackUrl: 'http://localhost:11434/v1/' },
      values: { LLM_PROVIDER: 'local', LLM_MODEL: 'qwen3.8', LLM_BASE_URL: 'http://localhost:11434/v1', LLM_API_KEY: 'k' },
    },
    {
      name: 'openai',
      choice: { provider: provider('openai'), model: 'gpt-6-luna', key: 'sk-test-123', loopbackUrl: '' },
      values: { LLM_PROVIDER: 'openai', LLM_MODEL: 'gpt-6-luna', LLM_BASE_URL: 'https://api.openai.com/v1', LLM_API_KEY: 'sk-test-123' },
    },
    {
      name: 'codex stores no key',
      choice: { provider: provider('codex'), model: 'gpt-5.6-luna', key: 'typed', loopbackUrl: '' },
      values: { LLM_PROVIDER: 'codex', LLM_MODEL: 'gpt-5.6-luna', LLM_BASE_URL: 'https://chatgpt.com/backend-api/codex' },
    },
  ])('values for $name', ({ choice, values }) => {
    expect(launchValues(choice)).toEqual({ values });
  });

  const launchDeps = (patch: Partial<LaunchDeps> = {}) => {
    const store = createAppStore({ storage: null });
    store.getState().setPhase('setup');
    return {
      store,
      appVersion: () => '0.2.18',
      saveSecrets: vi.fn(async () => null),
      markEngineStateStale: vi.fn(),
      readProfile: async () => ({ ok: true, profile: null }),
      ...patch,
    } satisfies LaunchDeps;
  };
  const local = (loopbackUrl: string) => ({ provider: provider('local'), model: 'qwen3.8', key: 'k', loopbackUrl });

  it('refuses a LAN address with the loopback text and stores nothing', async () => {
    const deps = launchDeps();
    expect(await launchSetup(local('http://192.168.1.5:11434/v1'), deps)).toBe(false);
    expect(deps.store.getState().lastError).toBe('Loopback only — 127.0.0.1, localhost, or ::1. No LAN, no .local.');
    expect(deps.saveSecrets).not.toHaveBeenCalled();
  });

  it.each([
    { answer: async () => ({ ok: true, profile: null }), phase: 'onboarding' },
    { answer: async () => ({ ok: true, profile: { horizon: 'long_term' } }), phase: 'shell' },
    { answer: async () => Promise.reject(new Error('busy')), phase: 'onboarding' },
  ])('continues to $phase, records the version and clears the re-run flag', async ({ answer, phase }) => {
    requestSetupRerun();
    const deps = launchDeps({ readProfile: answer });
    expect(await launchSetup(local('http://127.0.0.1:11434/v1'), deps)).toBe(true);
    expect(deps.saveSecrets).toHaveBeenCalledWith('llm', expect.objectContaining({ LLM_BASE_URL: 'http://127.0.0.1:11434/v1' }));
    expect(deps.markEngineStateStale).toHaveBeenCalled();
    expect(deps.store.getState()).toMatchObject({ phase, setupCompletedVersion: '0.2.18' });
    expect(setupRerunRequested()).toBe(false);
  });

  it('keeps the form and the re-run flag when the host refuses the secrets', async () => {
    requestSetupRerun();
    const deps = launchDeps({
      saveSecrets: vi.fn(async () => Promise.reject('A provider switch requires that provider\'s own key.')),
    });
    expect(await launchSetup(local('http://127.0.0.1:1/v1'), deps)).toBe(false);
    expect(deps.store.getState()).toMatchObject({ phase: 'setup', setupCompletedVersion: null, lastError: "A provider switch requires that provider's own key." });
    expect(setupRerunRequested()).toBe(true);
    clearSetupRerun();
  });
});

describe('ChatGPT approval', () => {
  const now = 1_800_000_000_000;
  const pending = readApproval({ status: 'pending', expires_at: now / 1000 + 3600, detail: null });

  it.each([
    ['pending with an expiry ahead', pending, false, now, true],
    ['pending, 15 s past the expiry', readApproval({ status: 'pending', expires_at: now / 1000 - 15 }), false, now, false],
    ['pending without an expiry', readApproval({ status: 'pending' }), false, now, false],
    ['pending after a failed read', pending, true, now, false],
    ['approved', readApproval({ status: 'approved', expires_at: now / 1000 + 60 }), false, now, false],
  ] as const)('%s polls: %s', (_name, answer, failed, at, poll) => {
    expect(shouldPoll(answer, failed, at)).toBe(poll);
  });

  it('waits at most 15 minutes for a pending approval, and not at all once expired', () => {
    expect(expiryDelay(now / 1000 + 3600, now)).toBe(APPROVAL_WAIT_CAP_MS);
    expect(expiryDelay(now / 1000 + 60, now)).toBe(60_000);
    expect(expiryDelay(now / 1000 - 1, now)).toBe(0);
  });

  const inputs = (patch: Partial<ApprovalInputs>): ApprovalInputs => ({
    answer: readApproval({ status: 'signed_out' }),
    queryFailed: false,
    loadingFirst: false,
    loginBusy: false,
    loginError: null,
    expired: false,
    ...patch,
  });

  it.each<[string, Partial<ApprovalInputs>, Partial<ReturnType<typeof approvalView>>]>([
    ['signed out', {}, { approved: false, pending: false, buttonLabel: 'Sign in with ChatGPT', buttonDisabled: false, detail: null }],
    ['first load', { answer: undefined, loadingFirst: true }, { buttonDisabled: true, status: 'signed_out' }],
    ['starting a login', { loginBusy: true }, { pending: true, buttonLabel: 'Waiting for approval…', buttonDisabled: true }],
    ['pending', { answer: pending }, { pending: true, buttonLabel: 'Waiting for approval…' }],
    ['pending but expired', { answer: pending, expired: true }, { pending: false, status: 'expired', detail: 'Approval expired. Sign in again.', buttonLabel: 'Retry ChatGPT sign-in' }],
    ['failed', { answer: readApproval({ status: 'failed', detail: 'Denied.' }) }, { buttonLabel: 'Retry ChatGPT sign-in', detail: 'Denied.' }],
    ['status read failing', { queryFailed: true }, { detail: 'Approval status could not be checked. Try again.' }],
    ['login error first', { queryFailed: true, loginError: 'Sign-in did not start.' }, { detail: 'Sign-in did not start.' }],
    ['approved', { answer: readApproval({ status: 'approved' }) }, { approved: true }],
    ['approved, but the read failed', { answer: readApproval({ status: 'approved' }), queryFailed: true }, { approved: false }],
  ])('%s', (_name, patch, expected) => {
    expect(approvalView(inputs(patch))).toMatchObject(expected);
  });
});
