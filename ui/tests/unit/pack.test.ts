import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { getAsset, loadPacked } from '../../tools/packed-assets.mjs';

const uiDir = path.resolve(__dirname, '../..');
const policies = path.resolve(uiDir, '../contracts/content-security-policy.json');

let dist: string;
let out: string;

const page = `<!doctype html>
<html lang="en">
  <head>
    <meta charset="UTF-8" />
    <title>Corvane</title>
    <script type="module" crossorigin src="/assets/index-a.js"></script>
    <link rel="stylesheet" crossorigin href="/assets/index-a.css">
  </head>
  <body><div id="root"></div></body>
</html>`;

function write(file: string, content: string | Buffer) {
  fs.mkdirSync(path.dirname(path.join(dist, file)), { recursive: true });
  fs.writeFileSync(path.join(dist, file), content);
}

function pack() {
  const run = spawnSync(process.execPath, [path.join(uiDir, 'tools/pack-assets.mjs'), '--dist', dist, '--out', out, '--csp', policies], { encoding: 'utf8' });
  return { status: run.status, stderr: run.stderr, manifest: run.status === 0 ? JSON.parse(fs.readFileSync(path.join(out, 'manifest.json'), 'utf8')) : null };
}

interface Entry {
  path: string;
  file: string;
  size: number;
  sha256: string;
}

beforeEach(() => {
  dist = fs.mkdtempSync(path.join(os.tmpdir(), 'pack-dist-'));
  out = fs.mkdtempSync(path.join(os.tmpdir(), 'pack-out-'));
  write('index.html', page);
  write('assets/index-a.js', 'console.log(1)');
  write('assets/lazy-b.js', 'export const b = 2');
  write('assets/index-a.css', 'body{}');
  write('logo.png', crypto.randomBytes(2048));
});
afterEach(() => {
  fs.rmSync(dist, { recursive: true, force: true });
  fs.rmSync(out, { recursive: true, force: true });
});

describe('packing the built interface', () => {
  it('writes one stream per file and a sorted manifest with a hash per script', () => {
    const { manifest } = pack();
    expect(manifest.format).toBe(1);
    expect(manifest.entries.map((e: Entry) => e.path)).toEqual(['/assets/index-a.css', '/assets/index-a.js', '/assets/lazy-b.js', '/index.html', '/logo.png']);
    const expectedHash = (file: string) => `'sha256-${crypto.createHash('sha256').update(fs.readFileSync(path.join(dist, file))).digest('base64')}'`;
    expect(manifest.script_hashes).toEqual([expectedHash('assets/index-a.js'), expectedHash('assets/lazy-b.js')]);
    expect(manifest.page_hashes).toEqual({ '/index.html': [] });
    for (const entry of manifest.entries as Entry[]) {
      const bytes = zlib.brotliDecompressSync(fs.readFileSync(path.join(out, entry.file)));
      expect(bytes.length).toBe(entry.size);
      expect(crypto.createHash('sha256').update(bytes).digest('hex')).toBe(entry.sha256);
    }
  });

  it('puts both policies first in the head, the host one with every script hash', () => {
    const { manifest } = pack();
    const html = getAsset(loadPacked(out), '/')?.bytes.toString('utf8') ?? '';
    const metas = [...html.matchAll(/<meta http-equiv="Content-Security-Policy" content="([^"]*)"/g)].map((m) => m[1] ?? '');
    expect(metas).toHaveLength(2);
    expect(html.indexOf('Content-Security-Policy')).toBeLessThan(html.search(/<(script|link)\b/));
    const host = metas.find((m) => m.startsWith("default-src 'none'")) ?? '';
    expect(host).toContain(`script-src 'self' ${manifest.script_hashes.join(' ')};`);
    for (const policy of metas) expect(policy).toContain("connect-src 'none'");
  });

  it.each([
    ['/', '/index.html'],
    ['', '/index.html'],
    ['/index.html#tray', '/index.html'],
    ['/assets/missing.js', '/index.html'],
    ['/logo.png', '/logo.png'],
    ['/assets/index%2Da.js', '/assets/index-a.js'],
  ])('serves %j as %s', (request, served) => {
    pack();
    expect(getAsset(loadPacked(out), request)?.path).toBe(served);
  });

  it('fails without a page', () => {
    fs.rmSync(path.join(dist, 'index.html'));
    const { status, stderr } = pack();
    expect(status).not.toBe(0);
    expect(stderr).toMatch(/no index.html/);
  });
});
