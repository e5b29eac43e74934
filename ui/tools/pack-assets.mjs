#!/usr/bin/env node
// Packs the built interface for the host's asset table: one Brotli stream per
// file (quality 11) and a manifest with paths, content types, sizes, SHA-256
// digests and one 'sha256-…' script hash per script. Before compressing, the
// two policy meta elements go into the head of index.html, ahead of every
// script and style sheet. Usage: pack-assets.mjs <dist dir> <output dir>
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { policyMetas, readPolicies } from './policy.mjs';

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
};

export const contentTypeOf = (file) => CONTENT_TYPES[path.extname(file).toLowerCase()] ?? 'text/plain; charset=utf-8';

function listFiles(dir, prefix = '') {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const relative = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (entry.isDirectory()) found.push(...listFiles(path.join(dir, entry.name), relative));
    else if (entry.isFile()) found.push(relative);
    else throw new Error(`pack: ${relative} is neither a file nor a directory`);
  }
  return found;
}

export const scriptHash = (bytes) => `'sha256-${crypto.createHash('sha256').update(bytes).digest('base64')}'`;

/** Puts the policy metas first in the head, after the character-set declaration. */
export function withPolicies(html, metas) {
  const head = html.match(/<head[^>]*>/i);
  if (!head) throw new Error('pack: index.html has no <head>');
  const charset = html.match(/<meta\s+charset=[^>]*>/i);
  const at =
    charset && charset.index > head.index ? charset.index + charset[0].length : head.index + head[0].length;
  const rest = html.slice(at);
  const firstScript = html.search(/<(script|link)\b/i);
  if (firstScript !== -1 && firstScript < at) throw new Error('pack: a script or link precedes the character set');
  return `${html.slice(0, at)}\n    ${metas}${rest}`;
}

export function pack(distDir, outDir) {
  const files = listFiles(distDir).sort();
  if (!files.includes('index.html')) throw new Error(`pack: ${distDir} has no index.html`);
  const scripts = files.filter((file) => file.endsWith('.js'));
  const hashes = new Map(scripts.map((file) => [file, scriptHash(fs.readFileSync(path.join(distDir, file)))]));

  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(outDir, { recursive: true });
  const policies = readPolicies();
  const entries = [];
  for (const file of files) {
    let bytes = fs.readFileSync(path.join(distDir, file));
    if (file === 'index.html') {
      bytes = Buffer.from(withPolicies(bytes.toString('utf8'), policyMetas(policies, [...hashes.values()])), 'utf8');
    }
    const stream = zlib.brotliCompressSync(bytes, {
      params: {
        [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
        [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
      },
    });
    if (!zlib.brotliDecompressSync(stream).equals(bytes)) throw new Error(`pack: the stream of ${file} does not decompress to its bytes`);
    const packedName = `${file}.br`;
    fs.mkdirSync(path.dirname(path.join(outDir, packedName)), { recursive: true });
    fs.writeFileSync(path.join(outDir, packedName), stream);
    entries.push({
      path: `/${file}`,
      file: packedName,
      content_type: contentTypeOf(file),
      size: bytes.length,
      stored: stream.length,
      sha256: crypto.createHash('sha256').update(bytes).digest('hex'),
    });
  }
  entries.sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  const scriptHashes = entries.filter((entry) => entry.path.endsWith('.js')).map((entry) => hashes.get(entry.path.slice(1)));

  const listed = new Set(entries.map((entry) => entry.path.slice(1)));
  for (const file of listFiles(distDir)) if (!listed.has(file)) throw new Error(`pack: ${file} is missing from the manifest`);
  for (const script of scripts) if (!hashes.get(script)) throw new Error(`pack: ${script} has no script hash`);

  const manifest = { format: 1, entries, script_hashes: scriptHashes, page_hashes: { '/index.html': [] } };
  fs.writeFileSync(path.join(outDir, 'manifest.json'), `${JSON.stringify(manifest, null, 2)}\n`);
  return manifest;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [distDir, outDir] = process.argv.slice(2);
  if (!distDir || !outDir) {
    process.stderr.write('usage: pack-assets.mjs <dist dir> <output dir>\n');
    process.exit(2);
  }
  try {
    const manifest = pack(path.resolve(distDir), path.resolve(outDir));
    const stored = manifest.entries.reduce((sum, entry) => sum + entry.stored, 0);
    const size = manifest.entries.reduce((sum, entry) => sum + entry.size, 0);
    process.stdout.write(`pack: ${manifest.entries.length} files, ${stored} bytes stored for ${size}\n`);
  } catch (error) {
    process.stderr.write(`${error.message}\n`);
    process.exit(1);
  }
}
