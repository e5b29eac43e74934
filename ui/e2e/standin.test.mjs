// core_request of the fake host against the built stand-in research core,
// from Node and without a browser.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { it } from './support/shard.mjs';
import { FakeHost } from './support/fake-host.mjs';
import { standinAvailable, standinPath, startStandin } from './support/standin.mjs';

const required = process.env.CORVANE_STANDIN_REQUIRED === '1';
const skip = !standinAvailable() && !required ? `the stand-in core is not part of this build (${standinPath() || 'unset'})` : false;

describe('core_request on the stand-in core', { skip }, () => {
  let core;
  const host = new FakeHost();
  const request = async (args) => {
    const answer = await host.invoke('main', 'core_request', JSON.stringify(args), () => undefined);
    return { ok: answer.ok, value: JSON.parse(answer.json) };
  };

  before(async () => {
    core = await startStandin();
    host.useCore(core.connection);
  });
  after(async () => {
    await core?.stop();
  });

  it('answers health.get with [200, …]', async () => {
    const { ok, value } = await request({ operation: 'health.get', query: null, body: null, requestId: 1 });
    assert.equal(ok, true);
    assert.equal(value[0], 200);
    assert.equal(typeof value[1], 'object');
  });

  it('refuses a query key the route does not accept', async () => {
    const { ok, value } = await request({ operation: 'health.get', query: { x: '1' }, body: null, requestId: 2 });
    assert.equal(ok, false);
    assert.deepEqual(value, { kind: 'bad_query', detail: "operation 'health.get' does not accept query parameter 'x'", status: null });
  });

  it('refuses a host-only operation as unknown', async () => {
    const { ok, value } = await request({ operation: 'runtime.config', query: null, body: null, requestId: 3 });
    assert.equal(ok, false);
    assert.equal(value.kind, 'unknown_operation');
    assert.equal(value.detail, "operation 'runtime.config' is restricted to the trusted host");
  });
});
