import { describe, expect, it } from 'vitest';
import { findProvider } from '../../catalogue/catalogue';
import type { ProviderEntry } from '../../catalogue/providers';
import { activeModel, addableProviders, addValues, connectedProviders, isConnected, modelChoices, switchValues, type ActiveModel } from './models';

const entry = (id: string) => findProvider(id) as ProviderEntry;
const active = (provider: string, over: Partial<ActiveModel> = {}): ActiveModel => ({ provider, model: 'm', keySet: true, ...over });
const row = (provider: string, stored = true, isActive = false) => ({ provider, stored, active: isActive });
const ids = (entries: readonly ProviderEntry[]) => entries.map((e) => e.id);

describe('the active model', () => {
  const last = (provider: string) => `${provider}-last`;
  it.each([
    ['the core’s report wins over the vault', { provider: 'openai', model: 'gpt-5.4', key_set: true }, [row('openrouter', true, true)], { provider: 'openai', model: 'gpt-5.4', keySet: true }],
    ['without one, the vault’s active provider on its last model', undefined, [row('openrouter'), row('openai', true, true)], { provider: 'openai', model: 'openai-last', keySet: true }],
    ['an active provider without a stored key', undefined, [row('codex', false, true)], { provider: 'codex', model: 'codex-last', keySet: false }],
    ['none when the vault marks none active', undefined, [row('openai')], { provider: '', model: '', keySet: false }],
  ])('%s', (_case, reported, rows, expected) => {
    expect(activeModel(reported, rows, last)).toEqual(expected);
  });
});

describe('connected providers', () => {
  it.each([
    ['stored keys and the active one, in catalogue order', [row('openrouter'), row('openai', true, true)], active('openai'), false, ['openai', 'openrouter']],
    ['codex hidden until its approval', [row('codex', false, true), row('openai')], active('codex'), false, ['openai']],
    ['codex listed once approved', [row('codex', false, true), row('openai')], active('codex'), true, ['codex', 'openai']],
    ['an unknown active id is never listed', [row('openai')], active('acme-llm'), true, ['openai']],
    ['an active provider without its key is not connected', [], active('openai', { keySet: false }), false, []],
    ['a row neither stored nor active', [row('openai', false, false)], active(''), false, []],
  ])('%s', (_case, rows, current, approved, listed) => {
    expect(ids(connectedProviders(rows, current, approved))).toEqual(listed);
  });

  it.each([
    ['no provider', active(''), true, false],
    ['a key provider with its key', active('openai'), false, true],
    ['a sign-in provider before approval', active('codex'), false, false],
    ['an unknown provider counts as signing in', active('acme-llm', { keySet: true }), false, false],
    ['an unknown provider once approved', active('acme-llm'), true, true],
  ])('%s is connected: %s', (_case, current, approved, connected) => {
    expect(isConnected(current, approved)).toBe(connected);
  });

  it('offers every other catalogue entry for adding', () => {
    const addable = ids(addableProviders([entry('openai')]));
    expect(addable).not.toContain('openai');
    expect(addable).toContain('openrouter');
  });
});

describe('model choices', () => {
  it.each([
    ['the catalogue then remembered models', ['gpt-x-custom', 'gpt-4.1'], 'gpt-4.1', ['gpt-x-custom', 'gpt-4.1']],
    ['an unknown active model first', [], 'private-model', ['private-model']],
    ['an active model that is remembered stays in place', ['private-model'], 'private-model', ['private-model']],
  ])('%s', (_case, remembered, activeModel, extra) => {
    const choices = modelChoices(entry('openai'), remembered, activeModel);
    const catalogue = entry('openai').models;
    const added = choices.filter((model) => !catalogue.includes(model));
    expect(added).toEqual(extra.filter((model) => !catalogue.includes(model)));
    if (!catalogue.includes(activeModel) && !remembered.includes(activeModel)) expect(choices[0]).toBe(activeModel);
    expect(new Set(choices).size).toBe(choices.length);
  });
});

describe('what a change stores', () => {
  it.each([
    ['a hosted provider sends its catalogue base URL', 'openrouter', 'x/y', true, { LLM_PROVIDER: 'openrouter', LLM_MODEL: 'x/y', LLM_BASE_URL: 'https://openrouter.ai/api/v1' }],
    // The local server's address is the user's own; "Switch" must not overwrite or clear it.
    ['a local server keeps its stored base URL', 'local', 'gemma4', true, { LLM_PROVIDER: 'local', LLM_MODEL: 'gemma4' }],
    ['a local server without one gets the catalogue address', 'local', 'gemma4', false, { LLM_PROVIDER: 'local', LLM_MODEL: 'gemma4', LLM_BASE_URL: 'http://127.0.0.1:11434/v1' }],
  ])('switch: %s', (_case, id, model, stored, values) => {
    expect(switchValues(entry(id), model, stored)).toEqual(values);
  });

  it.each([
    ['with a typed key', 'sk-1', { LLM_API_KEY: 'sk-1' }],
    ['without a key', '', {}],
  ])('add %s', (_case, key, extra) => {
    expect(addValues(entry('local'), 'http://localhost:8080/v1', key)).toEqual({
      LLM_PROVIDER: 'local',
      LLM_MODEL: entry('local').defaultModel,
      LLM_BASE_URL: 'http://localhost:8080/v1',
      ...extra,
    });
  });
});
