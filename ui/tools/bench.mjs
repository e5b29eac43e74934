#!/usr/bin/env node
// A benchmark, never a test: the packed asset sizes, and time to first
// render over ten cold loads in headless Chromium with a fake host that
// answers bootstrap at once with no account.
// Usage: npm run bench [-- <packed dir>]
import path from 'node:path';
import { launchBrowser, openWindow } from '../e2e/support/browser.mjs';
import { FakeHost } from '../e2e/support/fake-host.mjs';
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
  const samples = { fcp: [], opening: [], signIn: [] };
  for (let load = 0; load < 10; load++) {
    const browser = await launchBrowser();
    try {
      await browser.context.addInitScript(MILESTONES);
      const { page } = await openWindow(browser.context, { origin: server.origin, host: new FakeHost() });
      await page.getByRole('main', { name: 'Sign in' }).waitFor();
      await page.waitForFunction(() => 'fcp' in window.__milestones);
      const m = await page.evaluate(() => window.__milestones);
      for (const key of Object.keys(samples)) if (typeof m[key] === 'number') samples[key].push(m[key]);
    } finally {
      await browser.close();
    }
  }
  console.log('Time to first render, ten cold loads (ms from navigation start: median / worst)');
  for (const [name, label] of [['fcp', 'first contentful paint'], ['opening', '"Opening Corvane…"'], ['signIn', 'sign-in placeholder']]) {
    const { median, worst } = stats(samples[name]);
    console.log(`  ${label.padEnd(24)} ${median?.toFixed(1) ?? '—'} / ${worst?.toFixed(1) ?? '—'}  (${samples[name].length} loads)`);
  }
}

const server = await startAssetServer(packed);
try {
  sizes(server.manifest);
  console.log('');
  await firstRender(server);
} finally {
  await server.close();
}
