#!/usr/bin/env node
// A benchmark, never a test: the packed asset sizes, time to first render
// over ten cold loads in headless Chromium with a fake host that answers
// bootstrap at once with no account, the chat transcript's first paint and
// scroll frames with 500 and 2,000 turns, the markdown reader, the portfolio tick
// the voice work per microphone block and turn, the stage findings walker and the IPO state read (vitest).
// Usage: npm run bench [-- <packed dir>]
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { launchBrowser, openWindow } from '../e2e/support/browser.mjs';
import { defaultBootstrap, FakeHost } from '../e2e/support/fake-host.mjs';
import { startAssetServer } from '../e2e/support/server.mjs';

const packed = path.resolve(process.argv[2] ?? path.join(import.meta.dirname, '..', '..', 'build', 'ui', 'packed'));

function sizes(manifest) {
  const rows = manifest.entries.map((e) => [e.path, e.stored, e.size, (e.size / e.stored).toFixed(2)]);
  const stored = manifest.entries.reduce((sum, e) => sum + e.stored, 0);
  const size = manifest.entries.reduce((sum, e) => sum + e.size, 0);
  const width = Math.max(...rows.map((r) => r[0].length));
  console.log('Asset sizes (stored / decompressed bytes, ratio)');
  for (const [file, s, d, ratio] of rows) console.log(`  ${file.padEnd(width)}  ${String(s).padStart(8)}  ${String(d).padStart(8)}  ${ratio}`);
  console.log(`  ${`total (${rows.length} files)`.padEnd(width)}  ${String(stored).padStart(8)}  ${String(size).padStart(8)}  ${(size / stored).toFixed(2)}`);
}

// Records, relative to navigation start, when each milestone first shows.
const MILESTONES = () => {
  window.__milestones = {};
  const seen = (name) => {
    if (!(name in window.__milestones)) window.__milestones[name] = performance.now();
  };
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) if (entry.name === 'first-contentful-paint') window.__milestones.fcp = entry.startTime;
  }).observe({ type: 'paint', buffered: true });
  // The sign-in heading's first paint, on the wall clock the host side shares.
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (entry.identifier === 'sign-in-heading') window.__milestones.headingEpoch = performance.timeOrigin + (entry.renderTime || entry.loadTime);
    }
  }).observe({ type: 'element', buffered: true });
  new MutationObserver(() => {
    if (document.body?.textContent?.includes('Opening Corvane…')) seen('opening');
    if (document.querySelector('main[aria-label="Sign in"]')) seen('signIn');
  }).observe(document, { childList: true, subtree: true, characterData: true });
};

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], worst: sorted[sorted.length - 1] };
};

async function firstRender(server) {
  const samples = { fcp: [], opening: [], signIn: [], bootstrapToHeading: [] };
  for (let load = 0; load < 10; load++) {
    const browser = await launchBrowser();
    try {
      await browser.context.addInitScript(MILESTONES);
      const host = new FakeHost();
      let bootstrapAnswered = null;
      host.handle('bootstrap', () => {
        bootstrapAnswered = Date.now();
        return defaultBootstrap();
      });
      const { page } = await openWindow(browser.context, { origin: server.origin, host });
      await page.getByRole('main', { name: 'Sign in' }).waitFor();
      await page.waitForFunction(() => 'fcp' in window.__milestones && 'headingEpoch' in window.__milestones);
      const m = await page.evaluate(() => window.__milestones);
      for (const key of ['fcp', 'opening', 'signIn']) if (typeof m[key] === 'number') samples[key].push(m[key]);
      if (bootstrapAnswered !== null) samples.bootstrapToHeading.push(m.headingEpoch - bootstrapAnswered);
    } finally {
      await browser.close();
    }
  }
  console.log('Time to first render, ten cold loads (ms from navigation start: median / worst)');
  const rows = [
    ['fcp', 'first contentful paint'],
    ['opening', '"Opening Corvane…"'],
    ['signIn', 'sign-in screen'],
    ['bootstrapToHeading', 'bootstrap answered → sign-in heading painted'],
  ];
  for (const [name, label] of rows) {
    const { median, worst } = stats(samples[name]);
    console.log(`  ${label.padEnd(24)} ${median?.toFixed(1) ?? '—'} / ${worst?.toFixed(1) ?? '—'}  (${samples[name].length} loads)`);
  }
}

const FRAME_MS = 16.7;

function longHistory(count) {
  const base = 1_773_300_000;
  const messages = Array.from({ length: count }, (_, i) => ({
    id: i + 1,
    role: i % 2 === 0 ? 'user' : 'assistant',
    content: i % 2 === 0 ? `Question ${i + 1} about my holdings?` : `**Answer ${i + 1}.** INFY is *4.2%* of the book; see [the note](https://example.com/n${i}).\n\n- banks\n- IT`,
    ts: base + i * 30,
  }));
  return { ok: true, messages, raw_count: count, has_more: false, oldest_id: 1, session_exists: true };
}

// Time from navigation to the transcript's first painted turn, then the
// frame times while the reader scrolls up through it.
async function chatTranscript(server) {
  console.log(`Chat transcript (ms; frames against one ${FRAME_MS} ms frame)`);
  for (const count of [500, 2000]) {
    const browser = await launchBrowser();
    try {
      const host = new FakeHost();
      host.handle('bootstrap', () => ({
        ...defaultBootstrap(),
        account: { email: 'bench@example.com', provider: 'google', connected_since: 1 },
        auth: { session: 'verified', signout_pending: false, notice: null },
      }));
      host.handleOperation('chat.history', () => [200, longHistory(count)]);
      host.handleOperation('chat.sessions', () => [200, { ok: true, sessions: [] }]);
      const { page } = await openWindow(browser.context, { origin: server.origin, host });
      await page.evaluate(() => {
        localStorage.setItem('corvane.ui', JSON.stringify({ state: { setupCompletedVersion: '0.2.18', selection: 'chat', chatSessionId: 'bench' }, version: 0 }));
      });
      const start = Date.now();
      await page.reload();
      await page.locator('[data-row-id]').last().waitFor();
      const firstPaint = Date.now() - start;
      const frames = await page.evaluate(async () => {
        const scroller = document.querySelector('.chat-transcript');
        const times = [];
        let last = performance.now();
        for (let step = 0; step < 120 && scroller.scrollTop > 0; step++) {
          scroller.scrollTop -= 600;
          await new Promise((resolve) => requestAnimationFrame(resolve));
          const now = performance.now();
          times.push(now - last);
          last = now;
        }
        return times;
      });
      const { median, worst } = stats(frames);
      console.log(
        `  ${String(count).padStart(5)} turns: first paint ${firstPaint} ms; scroll frame median ${median.toFixed(1)} ms (${(median / FRAME_MS).toFixed(2)} frames), worst ${worst.toFixed(1)} ms over ${frames.length} frames`,
      );
    } finally {
      await browser.close();
    }
  }
}

function markdownReading() {
  const run = spawnSync('npx', ['vitest', 'bench', '--run', '--project', 'node', 'tests/bench/markdown.bench.ts'], {
    cwd: path.join(import.meta.dirname, '..'),
    stdio: 'inherit',
  });
  if (run.status !== 0) console.log('  the markdown benchmark did not run');
}

function portfolioTick() {
  const run = spawnSync('npx', ['vitest', 'bench', '--run', '--project', 'node', 'tests/bench/portfolio.bench.ts'], {
    cwd: path.join(import.meta.dirname, '..'),
    stdio: 'inherit',
  });
  if (run.status !== 0) console.log('  the portfolio benchmark did not run');
}

function voiceWork() {
  const run = spawnSync('npx', ['vitest', 'bench', '--run', '--project', 'node', 'tests/bench/voice.bench.ts'], {
    cwd: path.join(import.meta.dirname, '..'),
    stdio: 'inherit',
  });
  if (run.status !== 0) console.log('  the voice benchmark did not run');
}

function findingsWalker() {
  const run = spawnSync('npx', ['vitest', 'bench', '--run', '--project', 'node', 'tests/bench/findings.bench.ts'], {
    cwd: path.join(import.meta.dirname, '..'),
    stdio: 'inherit',
  });
  if (run.status !== 0) console.log('  the findings benchmark did not run');
}

function ipoStateRead() {
  const run = spawnSync('npx', ['vitest', 'bench', '--run', '--project', 'node', 'tests/bench/ipo-state.bench.ts'], {
    cwd: path.join(import.meta.dirname, '..'),
    stdio: 'inherit',
  });
  if (run.status !== 0) console.log('  the IPO state benchmark did not run');
}

const server = await startAssetServer(packed);
try {
  sizes(server.manifest);
  console.log('');
  await firstRender(server);
  console.log('');
  await chatTranscript(server);
} finally {
  await server.close();
}
console.log('');
markdownReading();
portfolioTick();
voiceWork();
findingsWalker();
ipoStateRead();
