// A test's own program window: a fresh origin (so local storage starts
// empty), the fake host, and, when asked, the stand-in core behind
// core_request. Everything a test opened is checked by the guards and closed
// after it.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, afterEach, before, beforeEach } from 'node:test';
import { grantMicrophone, launchBrowser, openWindow } from './browser.mjs';
import { packedDir, resultsDir } from './env.mjs';
import { defaultBootstrap, FakeHost } from './fake-host.mjs';
import { startAssetServer } from './server.mjs';
import { standinAvailable, standinPath, startStandin } from './standin.mjs';
import { waitInPage, waitUntil } from './wait.mjs';

export { waitInPage, waitUntil };

const required = process.env.CORVANE_STANDIN_REQUIRED === '1';

/** Why suites that need the stand-in core are skipped, or false. */
export const standinSkip =
  !standinAvailable() && !required ? `the stand-in core is not part of this build (${standinPath() || 'unset'})` : false;

export const ACCOUNT = { email: 'asha.rao@example.com', provider: 'google', connected_since: 1_773_000_000 };

export function signedInBootstrap(account = ACCOUNT) {
  return { ...defaultBootstrap(), account, auth: { session: 'verified', signout_pending: false, notice: null } };
}

export class AppHarness {
  constructor() {
    this.opened = [];
    this.cleanups = [];
    this.host = new FakeHost();
  }

  /** Starts the stand-in core behind core_request, with an optional scenario. */
  async useCore(scenario) {
    const core = await startStandin(scenario ? { scenario } : {});
    this.cleanups.push(() => core.stop());
    this.host.useCore(core.connection);
    return core;
  }

  /**
   * Opens the main window on a fresh origin. `clock`: the time the page's
   * clock starts at, and `storage`: the settings the page finds stored, both in
   * place before the first load. `microphone` grants the origin the microphone
   * before the page loads.
   */
  async open({ label = 'main', hash = '', storage, microphone = false, clock } = {}) {
    const server = await startAssetServer(packedDir());
    this.cleanups.push(() => server.close());
    this.origin = server.origin;
    if (microphone) await grantMicrophone(this.browserContext, server.origin);
    const window = await openWindow(this.browserContext, { origin: server.origin, host: this.host, label, hash, clock, storage });
    this.opened.push(window);
    return window;
  }

  /** Runs after each test: guard problems fail it; a screenshot is kept when they do. */
  async finish(testName) {
    const problems = [];
    for (const { page, guard } of this.opened) {
      const found = await guard.check();
      if (found.length > 0 && !page.isClosed()) {
        await page.screenshot({ path: path.join(resultsDir(), `${testName.replace(/\W+/g, '-')}.png`) }).catch(() => undefined);
      }
      problems.push(...found);
      await page.close().catch(() => undefined);
    }
    for (const cleanup of this.cleanups.reverse()) await cleanup().catch(() => undefined);
    assert.deepEqual(problems, [], 'the guards saw problems');
  }
}

/** Keeps a screenshot in the light scheme with reduced motion, for visual review only. */
export async function keepScreenshot(page, name) {
  await page.emulateMedia({ colorScheme: 'light', reducedMotion: 'reduce' });
  await page.screenshot({ path: path.join(resultsDir('screens'), `${name}.png`), fullPage: true }).catch(() => undefined);
  await page.emulateMedia({ colorScheme: null, reducedMotion: null });
}

/** The page as markup, with what every field holds: where a secret must not be. */
export function pageContents(page) {
  return page.evaluate(() =>
    [new XMLSerializer().serializeToString(document), ...[...document.querySelectorAll('input, textarea')].map((field) => field.value)].join('\n'),
  );
}

/** The arguments of every call of a command. */
export const argsOf = (host, command) => host.callsOf(command).map((call) => call.args);

/** The arguments of every core request of one operation. */
export const coreCallsOf = (host, operation) => argsOf(host, 'core_request').filter((args) => args.operation === operation);

/** Whether the element holds the focus. */
export const isFocused = (locator) => locator.evaluate((element) => element === document.activeElement);

/**
 * Waits until the element holds the focus. Keys pressed before then go
 * elsewhere: a sheet takes the focus as it opens and hands it to its field a
 * task later, which a loaded machine can delay past the next key press.
 */
export function waitForFocus(locator, what, timeout = 30_000) {
  return waitUntil(() => isFocused(locator), `${what}: no focus`, timeout);
}

/**
 * Moves the page's paused clock on once every bridge call the page has made
 * is answered. A poll whose last request is still out when its timer comes
 * due joins that request instead of sending another, and counts time again
 * from its answer: the test would wait for a request that never comes.
 */
export async function runForWhenAnswered(page, ms) {
  await waitInPage(page, () => window.__corvaneCallsWaiting === 0, 'the answers to the calls made so far');
  await page.clock.runFor(ms);
}

/**
 * Resolves once the host has answered a call the page makes now. Bridge calls
 * reach the host in the order the page makes them, so every call the page
 * made before (a timer run by the page's clock, a handled event) has been
 * seen: what a test asserts did not happen has had its chance to.
 */
export function hostBarrier(page) {
  return page.evaluate(() => window.__corvaneHost.invoke('core_status', '{}'));
}

/**
 * Pauses the page's clock: timers run only when the test moves time on.
 * Pausing jumps the clock a little ahead; on a busy machine the page's time
 * can pass that mark before the call lands, so a refused mark is tried again
 * further ahead.
 */
export async function pauseClock(page) {
  await page.clock.install({ time: Date.now() });
  await pauseInstalledClock(page);
}

/** Pauses a clock the test installed earlier, as `pauseClock` does. */
export async function pauseInstalledClock(page) {
  for (let ahead = 1_000; ; ahead *= 2) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + ahead);
      return;
    } catch (error) {
      if (ahead >= 8_000 || !String(error).includes('Cannot fast-forward to the past')) throw error;
    }
  }
}

/** Waits until the host has seen a call of the command. */
export function waitForCall(host, command, { count = 1 } = {}) {
  return waitUntil(() => host.callsOf(command).length >= count, `${count} call(s) of ${command}`);
}

/**
 * One browser for the test file, and a fresh harness for every test (made
 * ready by `prepare`), checked and closed after it. Answers the getter of
 * the current test's harness. `launchOptions` (or a function answering them,
 * called when the browser starts) go to `launchBrowser`.
 */
export function appPerTest(prepare = () => undefined, launchOptions = {}) {
  let browser;
  let app;
  before(async () => {
    browser = await launchBrowser(typeof launchOptions === 'function' ? launchOptions() : launchOptions);
  });
  after(async () => {
    await browser?.close();
  });
  beforeEach(() => {
    app = new AppHarness();
    app.browserContext = browser.context;
    prepare(app);
  });
  afterEach(async (t) => {
    await app.finish(t.name);
  });
  return () => app;
}
