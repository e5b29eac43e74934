#!/usr/bin/env node
// Installs the interface's npm packages with `npm ci` when node_modules is
// missing or was installed from another package-lock.json. The lock file's
// digest is kept beside the packages to tell. Browsers are never downloaded:
// the end-to-end tests drive the system's Chromium.
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const lock = path.join(uiDir, 'package-lock.json');
const stamp = path.join(uiDir, 'node_modules', '.corvane-lock-sha256');

const digest = crypto.createHash('sha256').update(fs.readFileSync(lock)).digest('hex');
const installed = fs.existsSync(stamp) ? fs.readFileSync(stamp, 'utf8').trim() : '';
if (installed === digest) process.exit(0);

process.stdout.write('ui: installing npm packages (npm ci)\n');
const result = spawnSync('npm', ['ci', '--no-audit', '--no-fund'], {
  cwd: uiDir,
  stdio: 'inherit',
  env: { ...process.env, PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD: '1' },
});
if (result.status !== 0) {
  process.stderr.write('ui: npm ci failed\n');
  process.exit(result.status ?? 1);
}
fs.writeFileSync(stamp, `${digest}\n`);
