import { describe, expect, it } from 'vitest';
import { accountState, paneBadges, pluginNeedsAttention, type BadgeInputs, type PluginFacts } from './badges';
import { paneFooter } from './footers';
import { matchingPanes, noMatchText, selectedPane } from './panes';

describe('settings search', () => {
  it.each([
    ['credential', ['account', 'connections']],
    ['mícrophone', ['preferences']],
    ['mi\u0301crophone', ['preferences']],
    ['  zoom ', ['preferences']],
    ['ZOOM', ['preferences']],
    ['keyring', ['account']],
    ['telegram', ['connections', 'plugins']],
    ['', ['account', 'models', 'connections', 'plugins', 'preferences', 'support']],
    ['   ', ['account', 'models', 'connections', 'plugins', 'preferences', 'support']],
    ['zzz', []],
  ])('"%s" lists %j', (query, ids) => {
    expect(matchingPanes(query).map((pane) => pane.id)).toEqual(ids);
  });

  it('says what found nothing, trimmed, in curly quotes', () => {
    expect(noMatchText('  zzz ')).toBe('No settings match “zzz”.');
  });

  it.each([
    ['models', 'models'],
    [null, 'account'],
    ['billing', 'account'],
  ])('the stored pane %s selects %s', (stored, id) => {
    expect(selectedPane(stored).id).toBe(id);
  });
});

const plugin = (over: Partial<PluginFacts> = {}): PluginFacts => ({ installed: true, enabled: true, probes: {}, ...over });

describe('settings badges', () => {
  const base: BadgeInputs = { account: 'signedIn', llm: undefined, plugins: undefined, conn: 'connected', coreState: 'ready' };

  it.each([
    ['the host reports a pending sign-out', [true, true, false], 'pending'],
    ['a session', [false, true, true], 'signedIn'],
    ['our own sign-out in flight', [false, false, true], 'pending'],
    ['nothing', [false, false, false], 'signedOut'],
  ] as const)('account state: %s', (_case, [pending, session, signingOut], state) => {
    expect(accountState(pending, session, signingOut)).toBe(state);
  });

  it.each([
    ['signed in', { account: 'signedIn' }, 'account', null],
    ['signed out', { account: 'signedOut' }, 'account', { value: 'Signed out', tone: 'warn', attention: true }],
    ['sign-out pending', { account: 'pending' }, 'account', { value: 'Sign-out pending', tone: 'bad', attention: true }],
    ['a model with its key', { llm: { model: 'gpt-4.1', key_set: true } }, 'models', { value: 'gpt-4.1', tone: 'ok', attention: false }],
    ['a model without its key', { llm: { model: 'gpt-4.1', key_set: false } }, 'models', { value: 'No model', tone: 'bad', attention: true }],
    ['an empty model', { llm: { model: '', key_set: true } }, 'models', { value: 'No model', tone: 'bad', attention: true }],
    ['no engine answer yet', {}, 'models', { value: 'No model', tone: 'bad', attention: true }],
    ['plugins not answered', {}, 'plugins', null],
    ['no plugin installed', { plugins: [plugin({ installed: false })] }, 'plugins', { value: 'None', tone: 'faint', attention: false }],
    ['two installed', { plugins: [plugin(), plugin(), plugin({ installed: false })] }, 'plugins', { value: '2 installed', tone: 'ok', attention: false }],
    [
      'a rejected key',
      { plugins: [plugin(), plugin({ probes: { prices: { status: 'key_rejected' } } })] },
      'plugins',
      { value: '2 installed', tone: 'warn', attention: true },
    ],
    ['connected', {}, 'support', { value: 'Core running', tone: 'ok', attention: false }],
    ['connecting', { conn: 'connecting', coreState: 'starting' }, 'support', { value: 'Starting…', tone: 'warn', attention: true }],
    ['offline', { conn: 'disconnected', coreState: 'crashed' }, 'support', { value: 'Core offline', tone: 'bad', attention: true }],
    ['restarts exhausted', { conn: 'disconnected', coreState: 'restart-exhausted' }, 'support', { value: 'Restart needed', tone: 'bad', attention: true }],
    ['exhausted but connected again', { conn: 'connected', coreState: 'restart-exhausted' }, 'support', { value: 'Core running', tone: 'ok', attention: false }],
    ['connections', {}, 'connections', null],
    ['preferences', {}, 'preferences', null],
  ] as const)('%s', (_case, over, pane, badge) => {
    expect(paneBadges({ ...base, ...over } as BadgeInputs)[pane]).toEqual(badge);
  });

  it.each([
    ['a rejected key', plugin({ probes: { prices: { status: 'key_rejected' } } }), true],
    ['an error', plugin({ probes: { news: { status: 'entitled' }, prices: { status: 'error' } } }), true],
    ['not entitled', plugin({ probes: { prices: { status: 'not_entitled' } } }), true],
    ['a quota', plugin({ probes: { prices: { status: 'quota' } } }), false],
    ['disabled', plugin({ enabled: false, probes: { prices: { status: 'error' } } }), false],
    ['not installed', plugin({ installed: false, probes: { prices: { status: 'error' } } }), false],
  ])('plugin attention: %s', (_case, facts, attention) => {
    expect(pluginNeedsAttention(facts)).toBe(attention);
  });
});

describe('pane footers', () => {
  const facts = { device: 'this computer', vault: 'system keyring', liveKeySaved: false };
  it.each([
    ['account', facts, 'account record: email + sign-in id  ·  everything else: this computer'],
    ['models', facts, 'provider + model + keys: system keyring'],
    ['connections', facts, 'broker credentials: system keyring'],
    ['preferences', facts, 'zoom: this computer  ·  mic: this computer  ·  profile: local core, this computer'],
    ['preferences', { ...facts, liveKeySaved: true }, 'zoom: this computer  ·  mic: sent to Google while voice mode is open  ·  profile: local core, this computer'],
    ['support', facts, 'diagnostics: written on demand  ·  never sent automatically'],
  ] as const)('%s', (pane, given, provenance) => {
    expect(paneFooter(pane, given)?.provenance).toBe(provenance);
  });

  it('plugins has none', () => {
    expect(paneFooter('plugins', facts)).toBeNull();
  });
});
