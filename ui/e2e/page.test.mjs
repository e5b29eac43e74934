// The packed page in Chromium under the meta policies, with the fake host.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, afterEach, before, describe } from 'node:test';
import { it } from './support/shard.mjs';
import { launchBrowser, openWindow } from './support/browser.mjs';
import { waitInPage } from './support/app.mjs';
import { FakeHost, notAllowed } from './support/fake-host.mjs';
import { startAssetServer } from './support/server.mjs';
import { packedDir, resultsDir } from './support/env.mjs';

let server;
let browser;
let opened = [];

before(async () => {
  server = await startAssetServer(packedDir());
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});
afterEach(async (t) => {
  for (const { page, guard } of opened) {
    const problems = await guard.check();
    if (problems.length > 0 && !page.isClosed()) {
      await page.screenshot({ path: path.join(resultsDir(), `${t.name.replace(/\W+/g, '-')}.png`) }).catch(() => undefined);
    }
    await page.close().catch(() => undefined);
    assert.deepEqual(problems, [], 'the guards saw problems');
  }
  opened = [];
});

async function open(host, options = {}) {
  const window = await openWindow(browser.context, { origin: server.origin, host, ...options });
  opened.push(window);
  return window;
}

describe('the packed page', () => {
  it('shows "Opening Corvane…" under both policies, then the sign-in placeholder', async () => {
    const host = new FakeHost();
    const bootstrap = host.hold('bootstrap');
    const { page } = await open(host);
    await page.getByRole('status', { name: 'Opening Corvane…' }).waitFor();
    await page.getByText('Opening Corvane…', { exact: true }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.phase), 'launching');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.os), 'linux');
    const metas = await page.evaluate(() =>
      [...document.head.querySelectorAll('meta[http-equiv="Content-Security-Policy"]')].map((m) => m.content),
    );
    assert.equal(metas.length, 2);
    const scripts = server.manifest.script_hashes;
    assert.ok(scripts.length >= 1);
    const hostPolicy = metas.find((m) => m.startsWith("default-src 'none'")) ?? '';
    for (const hash of scripts) assert.ok(hostPolicy.includes(hash), `host policy lists ${hash}`);
    for (const policy of metas) assert.match(policy, /connect-src 'none'/);
    bootstrap.release(null);
    await page.getByRole('main', { name: 'Sign in' }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.phase), 'sign-in');
  });

  it('applies style attributes but not an injected style element', async () => {
    const host = new FakeHost();
    const { page, guard } = await open(host);
    guard.expectedViolations.push(/^style-src-elem /);
    await page.getByRole('main', { name: 'Sign in' }).waitFor();
    const colours = await page.evaluate(async () => {
      const probe = document.createElement('p');
      probe.id = 'probe';
      probe.textContent = 'probe';
      document.body.append(probe);
      const style = document.createElement('style');
      style.textContent = '#probe { color: rgb(1, 2, 3); }';
      document.head.append(style);
      const viaElement = getComputedStyle(probe).color;
      probe.setAttribute('style', 'background-color: rgb(4, 5, 6)');
      const viaAttribute = getComputedStyle(probe).backgroundColor;
      return { viaElement, viaAttribute };
    });
    await waitInPage(page, () => window.__corvaneViolations.some((v) => v.startsWith('style-src-elem ')), 'the policy refusing the style element');
    assert.notEqual(colours.viaElement, 'rgb(1, 2, 3)');
    assert.equal(colours.viaAttribute, 'rgb(4, 5, 6)');
  });

  it('refuses a fetch to another loopback port', async () => {
    const host = new FakeHost();
    const { page, guard } = await open(host);
    guard.expectedViolations.push(/^connect-src /);
    await page.getByRole('main', { name: 'Sign in' }).waitFor();
    const port = Number(new URL(server.origin).port) + 1;
    const outcome = await page.evaluate(async (target) => {
      try {
        await fetch(target);
        return 'fetched';
      } catch (error) {
        return `refused: ${error.name}`;
      }
    }, `http://127.0.0.1:${port}/`);
    assert.equal(outcome, 'refused: TypeError');
  });

  it('keeps a stored zoom snapped to a tenth, also after a reload', async () => {
    const host = new FakeHost();
    const { page } = await open(host);
    await page.getByRole('main', { name: 'Sign in' }).waitFor();
    await page.evaluate(() => localStorage.setItem('corvane.ui', JSON.stringify({ state: { zoom: 1.27 }, version: 0 })));
    for (let load = 0; load < 2; load++) {
      await page.reload();
      await page.getByRole('main', { name: 'Sign in' }).waitFor();
      const zoom = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--zoom').trim());
      assert.equal(zoom, '1.3');
    }
  });
});

describe('the tray window', () => {
  it('never calls bootstrap and leaves the stored interface state byte-identical', async () => {
    const host = new FakeHost();
    const main = await open(host);
    await main.page.getByRole('main', { name: 'Sign in' }).waitFor();
    const record = JSON.stringify({ state: { zoom: 1.5, selection: 'news', futureField: 1 }, version: 0 });
    await main.page.evaluate((value) => localStorage.setItem('corvane.ui', value), record);
    await main.page.close();
    opened = opened.filter((w) => w !== main);
    host.calls.length = 0;

    const tray = await open(host, { label: 'tray', hash: '#tray' });
    await tray.page.getByRole('main', { name: 'Corvane' }).waitFor();
    assert.equal(await tray.page.evaluate(() => localStorage.getItem('corvane.ui')), record);
    assert.deepEqual(host.callsOf('bootstrap'), []);
    assert.deepEqual(host.callsOf('swift_import'), []);
  });

  it('has bootstrap refused when it calls it by hand', async () => {
    const host = new FakeHost();
    const tray = await open(host, { label: 'tray', hash: '#tray' });
    tray.guard.expectedRefusals.push('bootstrap', 'plugin:event|emit');
    await tray.page.getByRole('main', { name: 'Corvane' }).waitFor();
    const outcome = await tray.page.evaluate(() =>
      window.__corvaneHost.invoke('bootstrap', '{}').then(
        () => 'answered',
        (error) => JSON.parse(error),
      ),
    );
    assert.equal(outcome, notAllowed('bootstrap'));
    const emit = await tray.page.evaluate(() =>
      window.__corvaneHost.invoke('plugin:event|emit', '{"event":"x"}').then(
        () => 'answered',
        (error) => JSON.parse(error),
      ),
    );
    assert.equal(emit, notAllowed('plugin:event|emit'));
  });
});
