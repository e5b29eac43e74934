import fs from 'node:fs';
import path from 'node:path';
import { beforeEach, describe, expect, it } from 'vitest';
import { brokerHostCommands, commands, HOST_COMMAND_WRAPPERS } from './commands';
import { FakeHostBridge } from '../../tests/support/fake-host';

const contract = JSON.parse(
  fs.readFileSync(path.resolve(__dirname, '../../../contracts/host-commands.json'), 'utf8'),
) as { commands: { name: string }[] };

let host: FakeHostBridge;
beforeEach(() => {
  host = new FakeHostBridge().install();
});

describe('host command wrappers', () => {
  it('cover exactly the commands of the shared contract', () => {
    expect(Object.keys(HOST_COMMAND_WRAPPERS).sort()).toEqual(contract.commands.map((c) => c.name).sort());
  });

  it('each send the command they are listed under', async () => {
    for (const [name, wrapper] of Object.entries(HOST_COMMAND_WRAPPERS)) {
      host.calls.length = 0;
      await (wrapper as (...args: unknown[]) => Promise<unknown>)({ connectionId: 'c', useSaved: false, confirmLegacy: false, operation: 'x', query: null, body: null, requestId: 1, intent: 'i', email: 'e' });
      expect(host.calls.map((c) => c.command), name).toEqual([name]);
    }
  });

  it('keep 65 wrappers in the command namespace', () => {
    expect(Object.keys(commands)).toHaveLength(65);
  });

  it.each([
    { name: 'import_csv without extensions sends null', run: () => commands.importCsvFile(), args: { extensions: null } },
    {
      name: 'llm_provider_activate without a base address sends null',
      run: () => commands.llmProviderActivate('openai', 'gpt'),
      args: { provider: 'openai', model: 'gpt', baseUrl: null },
    },
    {
      name: 'account_password defaults the password to empty',
      run: () => commands.accountPassword({ intent: 'signin', email: 'a@b.c' }),
      args: { intent: 'signin', email: 'a@b.c', password: '' },
    },
    { name: 'update_check is not user-initiated by default', run: () => commands.updateCheck(), args: { userInitiated: false } },
  ])('$name', async ({ run, args }) => {
    await run();
    expect(host.calls[0]?.args).toEqual(args);
  });

  it('broker sign-in leaves out a missing expected account and fills its defaults', async () => {
    await brokerHostCommands.authenticate({ connectionId: 'kite-1', useSaved: true, confirmLegacy: false });
    const args = host.calls[0]?.args ?? {};
    expect('expectedAccount' in args).toBe(false);
    expect(args).toMatchObject({ browser: false, credentialFile: false, connectionId: 'kite-1' });
    expect(typeof args['requestId']).toBe('number');
  });

  it('gives every new-id command a fresh, rising id', async () => {
    await commands.speechSpeak('hello');
    await commands.speechStop();
    await commands.kiteLoginStart();
    const ids = host.calls.map((c) => c.args['requestId'] as number);
    expect(ids[1]).toBeGreaterThan(ids[0] ?? Infinity);
    expect(ids[2]).toBeGreaterThan(ids[1] ?? Infinity);
    expect(host.calls[2]?.args['expectedUserId']).toBeNull();
  });

  it('rejects with the host’s text unchanged, and with the bridge text when there is no host', async () => {
    host.handle('sign_out', () => {
      throw new Error('Sign-out is already running.');
    });
    await expect(commands.signOut()).rejects.toBe('Sign-out is already running.');
    delete window.__corvaneHost;
    await expect(commands.bootstrap()).rejects.toBe('Host bridge unavailable');
  });
});
