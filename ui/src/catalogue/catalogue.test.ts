import { describe, expect, it } from 'vitest';
import {
  findProvider,
  groupedProviders,
  namedProvider,
  rememberedModel,
  rememberLastModel,
  seedModelMemory,
  switchRefusal,
} from './catalogue';
import { loopbackBaseURL } from './loopback';
import { CATEGORY_ORDER, PROVIDERS, SETUP_ON_RAMP_IDS } from './providers';
import { MODEL_MEMORY_KEY } from '../store/model-memory';
import { MapStorage } from '../../tests/support/storage';

// The path each provider's base URL must end in; local is a whole address.
const BASE_URL_PATHS: Record<string, string> = {
  codex: '/backend-api/codex',
  zai_coding: '/api/coding/paas/v4',
  kimi_coding: '/coding/v1',
  qwen_coding: '/v1',
  minimax_coding: '/v1',
  opencode_go: '/inference/go/v1',
  openai: '/v1',
  anthropic: '/v1',
  gemini: '/v1beta/openai',
  xai: '/v1',
  deepseek: '',
  zai: '/api/paas/v4',
  moonshot: '/v1',
  minimax: '/v1',
  qwen: '/compatible-mode/v1',
  mistral: '/v1',
  openrouter: '/api/v1',
  groq: '/openai/v1',
  cerebras: '/v1',
  together: '/v1',
  fireworks: '/inference/v1',
  huggingface: '/v1',
  nvidia: '/v1',
  deepinfra: '/v1/openai',
};

describe('the provider catalogue', () => {
  it('holds 25 providers: 6 plans, 10 labs, 1 aggregator, 7 fast, 1 local, in category order', () => {
    expect(PROVIDERS).toHaveLength(25);
    const counts = Object.fromEntries(CATEGORY_ORDER.map((c) => [c, PROVIDERS.filter((p) => p.category === c).length]));
    expect(counts).toEqual({ plans: 6, labs: 10, aggregators: 1, fast: 7, local: 1 });
    const order = PROVIDERS.map((p) => CATEGORY_ORDER.indexOf(p.category));
    expect(order).toEqual([...order].sort((a, b) => a - b));
  });

  it.each(PROVIDERS.filter((p) => p.id !== 'local').map((p) => [p.id, p] as const))(
    '%s is https on its own host with its fixed path, and lists its default model',
    (id, provider) => {
      const url = new URL(provider.baseUrl);
      expect(url.protocol).toBe('https:');
      expect(url.pathname.replace(/\/$/, '')).toBe(BASE_URL_PATHS[id]);
      expect(provider.models).toContain(provider.defaultModel);
      if (provider.keyURL !== '') expect(provider.keyURL.startsWith('https://')).toBe(true);
    },
  );

  it('has exactly one sign-in provider, codex, and local on the default loopback address', () => {
    expect(PROVIDERS.filter((p) => p.keyHint === '').map((p) => p.id)).toEqual(['codex']);
    expect(findProvider('local')).toMatchObject({ baseUrl: 'http://127.0.0.1:11434/v1', keyURL: '', defaultModel: 'qwen3.8' });
    expect(findProvider('minimax')?.baseUrl).toBe(findProvider('minimax_coding')?.baseUrl);
  });
});

describe('catalogue helpers', () => {
  it('namedProvider gives a sign-in-like placeholder for an unknown id', () => {
    expect(namedProvider('mystery')).toEqual({
      id: 'mystery',
      name: 'mystery',
      baseUrl: '',
      models: [],
      defaultModel: '',
      keyHint: '',
      keyURL: '',
      category: 'labs',
    });
    expect(namedProvider('openai')).toBe(findProvider('openai'));
  });

  it('groupedProviders of the "More…" list leaves out the on-ramp providers and the empty Aggregators group', () => {
    const more = PROVIDERS.filter((p) => !SETUP_ON_RAMP_IDS.includes(p.id));
    const groups = groupedProviders(more);
    expect(groups.map((g) => g.label)).toEqual(['Coding plans I already pay for', 'Labs', 'Fast / cheap', 'Local / advanced']);
    const ids = groups.flatMap((g) => g.rows.map((r) => r.id));
    expect(ids).toHaveLength(22);
    for (const onRamp of ['codex', 'openai', 'openrouter']) expect(ids).not.toContain(onRamp);
  });

  it.each([
    { provider: 'openai', key: '', active: 'openai', refusal: undefined },
    { provider: 'codex', key: '', active: 'openai', refusal: undefined },
    { provider: 'mystery', key: '', active: 'openai', refusal: undefined },
    { provider: 'groq', key: '  gsk_1 ', active: 'openai', refusal: undefined },
    { provider: 'groq', key: '   ', active: 'openai', refusal: 'Connect Groq with its own key first.' },
    { provider: 'anthropic', key: '', active: 'openai', refusal: 'Connect Anthropic (Claude) with its own key first.' },
  ])('switchRefusal($provider, "$key", $active)', ({ provider, key, active, refusal }) => {
    expect(switchRefusal(namedProvider(provider), key, active)).toBe(refusal);
  });
});

describe('loopbackBaseURL', () => {
  it.each([
    ['http://localhost:11434/v1/', 'http://localhost:11434/v1'],
    ['  http://127.0.0.1:11434/v1  ', 'http://127.0.0.1:11434/v1'],
    ['http://[::1]:1/v1', 'http://[::1]:1/v1'],
    ['https://LOCALHOST:8443/api', 'https://LOCALHOST:8443/api'],
    // The WHATWG parser normalises these to 127.0.0.1: they are loopback.
    ['http://2130706433:11434/v1', 'http://2130706433:11434/v1'],
    ['http://127.1:11434/v1', 'http://127.1:11434/v1'],
  ])('accepts %s', (input, expected) => {
    expect(loopbackBaseURL(input)).toBe(expected);
  });

  it.each([
    'http://192.168.1.5:11434/v1',
    'http://printer.local:11434/v1',
    'http://localhost:11434/v1?x=1',
    'http://localhost:11434/v1?',
    'http://localhost:11434/v1#top',
    'http://user:pw@localhost:11434/v1',
    'http://user@localhost:11434/v1',
    'ftp://localhost/v1',
    'localhost:11434/v1',
    '',
  ])('refuses %s', (input) => {
    expect(loopbackBaseURL(input)).toBeUndefined();
  });
});

describe('last-model memory', () => {
  it('rememberedModel falls back to the default when the stored model is gone or the storage is unreadable', () => {
    const storage = new MapStorage();
    expect(rememberedModel('openai', storage)).toBe('gpt-6-luna');
    rememberLastModel('openai', 'gpt-5.5', storage);
    expect(rememberedModel('openai', storage)).toBe('gpt-5.5');
    storage.items.set(MODEL_MEMORY_KEY, JSON.stringify({ openai: 'gpt-1-retired' }));
    expect(rememberedModel('openai', storage)).toBe('gpt-6-luna');
    storage.items.set(MODEL_MEMORY_KEY, '[not json');
    expect(rememberedModel('openai', storage)).toBe('gpt-6-luna');
    expect(rememberedModel('mystery', storage)).toBe('');
  });

  it('rememberLastModel ignores empty values and a throwing storage', () => {
    const storage = new MapStorage();
    rememberLastModel('', 'x', storage);
    rememberLastModel('openai', '', storage);
    expect(storage.items.size).toBe(0);
    expect(() => rememberLastModel('openai', 'gpt-5.5', new MapStorage(true))).not.toThrow();
  });

  it('seedModelMemory seeds only catalogue providers without a stored model, trimmed, at most 160 characters', () => {
    const storage = new MapStorage();
    rememberLastModel('openai', 'gpt-5.5', storage);
    seedModelMemory(
      { openai: 'gpt-5.4', groq: '  llama-3.1-8b-instant ', mystery: 'm', xai: ' ', gemini: 'g'.repeat(161), zai: 7 },
      storage,
    );
    expect(JSON.parse(storage.items.get(MODEL_MEMORY_KEY) ?? '{}')).toEqual({
      openai: 'gpt-5.5',
      groq: 'llama-3.1-8b-instant',
    });
  });
});
