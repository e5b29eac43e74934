import { describe, expect, it } from 'vitest';
import { CHANNELS, channelLive, channelNames, channelOn, channelStatus, channelValues, enableValues, GATEWAY_NAMES, presentNames, storedValues } from './channels';

const telegram = CHANNELS[0]!;

describe('the messaging table', () => {
  it('lists eight channels and 43 vault names in table order', () => {
    expect(CHANNELS.map((channel) => channel.id)).toEqual(['telegram', 'discord', 'slack', 'signal', 'matrix', 'email', 'irc', 'ntfy']);
    expect(GATEWAY_NAMES).toHaveLength(43);
    expect(channelNames(telegram)).toEqual(['TELEGRAM_ENABLED', 'TELEGRAM_BOT_TOKEN', 'TELEGRAM_OPERATOR_ID', 'TELEGRAM_QUIET_HOURS', 'TELEGRAM_NOTIFY_KINDS']);
  });

  it.each([
    ['reported on', { channel: 'telegram', enabled: true }, [], undefined, true],
    ['reported off', { channel: 'telegram', enabled: false }, ['TELEGRAM_ENABLED'], '1', false],
    ['no enabled, key stored', { channel: 'telegram' }, ['TELEGRAM_ENABLED'], undefined, true],
    ['no enabled, key stored as off', { channel: 'telegram' }, ['TELEGRAM_ENABLED'], '0', false],
    ['no enabled, key absent', { channel: 'telegram' }, ['TELEGRAM_BOT_TOKEN'], undefined, false],
    ['not reported, key stored', undefined, ['TELEGRAM_ENABLED'], '1', true],
    ['not reported, values unread', undefined, ['TELEGRAM_ENABLED'], undefined, true],
    ['not reported, key stored as off', undefined, ['TELEGRAM_ENABLED', 'TELEGRAM_BOT_TOKEN'], '0', false],
    ['not reported, only a token', undefined, ['TELEGRAM_BOT_TOKEN'], '1', false],
  ])('%s', (_, reported, present, stored, on) => {
    const values = stored === undefined ? undefined : enableValues({ TELEGRAM_ENABLED: stored });
    expect(channelOn(telegram, reported, new Set(present), values)).toBe(on);
  });

  it.each([
    [{ channel: 'x', setup_required: 'pair the bot', last_error: 'boom', connected: true }, 'setup: pair the bot'],
    [{ channel: 'x', last_error: 'boom', connected: true }, 'boom'],
    [{ channel: 'x', connected: true, configured: true }, 'connected'],
    [{ channel: 'x', configured: true }, 'configured (connecting…)'],
    [{ channel: 'x' }, 'off'],
  ])('status of %j is %s', (reported, text) => expect(channelStatus(reported, true)).toBe(text));

  it('words an unreported channel by whether it is on', () => {
    expect([channelStatus(undefined, true), channelStatus(undefined, false)]).toEqual(['On — core offline', 'Not set up']);
    expect([channelLive({ channel: 'x', ready: true }), channelLive({ channel: 'x', running: true } as never)]).toEqual([true, false]);
  });

  it('saves the enable value and only the fields typed in', () => {
    expect(channelValues(telegram, '1', { TELEGRAM_BOT_TOKEN: '   ', TELEGRAM_OPERATOR_ID: ' 42 ' })).toEqual({ TELEGRAM_ENABLED: '1', TELEGRAM_OPERATOR_ID: '42' });
  });

  it('reads stored values without secrets, the enable value defaulting to 1', () => {
    expect(storedValues(telegram, { TELEGRAM_BOT_TOKEN: 'x', TELEGRAM_OPERATOR_ID: '42' })).toEqual({ fields: { TELEGRAM_OPERATOR_ID: '42' }, enable: '1' });
    expect(storedValues(telegram, { TELEGRAM_ENABLED: '0' }).enable).toBe('0');
  });

  it('reads the present names of a secret status', () => {
    expect([...presentNames({ secrets: [{ name: 'A', present: true }, { name: 'B', present: false }] })]).toEqual(['A']);
  });
});
