// Drives Debian's Chromium with playwright-core. Every page gets the shell's
// bridge object from an init script, talks to a FakeHost through a binding,
// and is watched by the guards: page errors, console errors, policy
// violations, requests to other origins, popups and refused bridge calls.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const CHROMIUM = '/usr/bin/chromium';
const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Installed in the main world before any page script, as the shell does.
const BRIDGE_SHIM = () => {
  if (window.top !== window) return;
  const call = window.__corvaneBridgeCall;
  let sink = null;
  window.__corvaneViolations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    window.__corvaneViolations.push(`${event.violatedDirective} ${event.blockedURI}`);
  });
  Object.defineProperty(window, '__corvaneBridgeDeliver', {
    value: (event, listenerId, payloadJson) => sink?.(event, listenerId, payloadJson),
  });
  // Calls still awaiting the host's answer: a test moving the page's clock
  // waits for none, or a timer due meanwhile finds its work still running.
  let waiting = 0;
  Object.defineProperty(window, '__corvaneCallsWaiting', { get: () => waiting });
  Object.defineProperty(window, '__corvaneHost', {
    value: Object.freeze({
      invoke: async (command, argsJson) => {
        waiting++;
        let answer;
        try {
          answer = await call(command, argsJson);
        } finally {
          waiting--;
        }
        if (answer.ok) return answer.json;
        throw answer.json;
      },
      setEventSink: (next) => {
        sink = next;
      },
    }),
  });
};

/**
 * The switches of Chromium's fake capture device. With a file it plays that
 * WAV once from the start of every capture and then stays silent; without
 * one it beeps. Permission is never granted by a switch: a test grants the
 * microphone per origin (`grantMicrophone`), and an origin without the grant
 * is refused with NotAllowedError.
 */
export function fakeMicrophoneFlags(fakeMicrophone) {
  if (!fakeMicrophone) return [];
  const flags = ['--use-fake-device-for-media-stream'];
  if (typeof fakeMicrophone === 'string') {
    if (fakeMicrophone.includes('%')) throw new Error(`unusable fake microphone file path: ${fakeMicrophone}`);
    flags.push(`--use-file-for-fake-audio-capture=${fakeMicrophone}%noloop`);
  }
  return flags;
}

/**
 * One browser. `fakeMicrophone`: a WAV file path for the fake capture device
 * to play, or true for its beep; the file is fixed for the browser's life, so
 * a suite needing two fixtures launches two browsers.
 */
export async function launchBrowser({ fakeMicrophone } = {}) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-ui-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...FLAGS, ...fakeMicrophoneFlags(fakeMicrophone)],
    timezoneId: 'America/New_York',
    locale: 'en-US',
    viewport: { width: 1320, height: 840 },
  });
  return {
    context,
    close: async () => {
      await context.close();
      fs.rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

/** Lets pages of the origin capture the microphone, as the shell grants its main window. */
export function grantMicrophone(context, origin) {
  return context.grantPermissions(['microphone'], { origin });
}

/**
 * A page in one window of the program. The test names the window ("main" or
 * "tray"); the page never chooses it.
 */
export async function openWindow(context, { origin, host, label = 'main', hash = '', clock, storage }) {
  const page = await context.newPage();
  page.setDefaultTimeout(30_000);
  const problems = [];
  const guard = {
    problems,
    expectedViolations: [],
    expectedRefusals: [],
  };
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('popup', () => problems.push('a popup opened'));
  await page.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`)) return route.continue();
    problems.push(`request to another origin: ${url}`);
    return route.abort();
  });
  await page.exposeBinding('__corvaneBridgeCall', async (source, command, argsJson) => {
    const fromMainFrame = source.frame === page.mainFrame();
    const onOrigin = (() => {
      try {
        return new URL(source.frame.url()).origin === origin;
      } catch {
        return false;
      }
    })();
    if (!fromMainFrame || !onOrigin) return { ok: false, json: JSON.stringify(`Command ${command} not allowed by ACL`) };
    const deliver = (event, listenerId, payloadJson) => {
      page
        .evaluate(([e, id, p]) => window.__corvaneBridgeDeliver(e, id, p), [event, listenerId, payloadJson])
        .catch(() => undefined);
    };
    return host.invoke(label, command, argsJson, deliver);
  });
  await page.addInitScript(BRIDGE_SHIM);
  // A test's clock is in place before the first load, so no load ever sees the real time.
  if (clock) await page.clock.install({ time: clock });
  // So are its stored settings, once: a reload keeps what the page itself stored since.
  if (storage) {
    await page.addInitScript((record) => {
      if (window !== window.top || sessionStorage.getItem('corvane.test-storage-placed')) return;
      localStorage.setItem('corvane.ui', JSON.stringify(record));
      sessionStorage.setItem('corvane.test-storage-placed', '1');
    }, storage);
  }
  await page.goto(`${origin}/index.html${hash}`);

  /** Every problem the guards saw that the test did not expect. */
  guard.check = async () => {
    const violations = page.isClosed() ? [] : await page.evaluate(() => window.__corvaneViolations ?? []).catch(() => []);
    const unexpectedViolations = violations.filter((v) => !guard.expectedViolations.some((pattern) => pattern.test(v)));
    const refusals = host.refusals
      .filter((r) => r.window === label)
      .filter((r) => !guard.expectedRefusals.includes(r.command))
      .map((r) => `refused bridge call: ${r.command}`);
    const consoleProblems = problems.filter(
      (p) => !(p.startsWith('console error:') && guard.expectedViolations.length > 0 && /Content Security Policy|Refused to/i.test(p)),
    );
    return [...consoleProblems, ...unexpectedViolations.map((v) => `policy violation: ${v}`), ...refusals];
  };
  return { page, guard };
}
