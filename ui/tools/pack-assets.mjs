#!/usr/bin/env node
// Packs a built web interface into the form the host embeds: one Brotli stream
// per file plus manifest.json. The two content-security policies are placed at
// the head of index.html first, because a custom-scheme reply cannot carry
// response headers; the host policy lists the hash of every script.
//
// Usage: node pack-assets.mjs --dist <dir> --out <dir> --csp <policies.json> [--depfile <file>]
import { createHash } from 'node:crypto';
import { brotliCompressSync, brotliDecompressSync, constants as zlib } from 'node:zlib';
import fs from 'node:fs';
import path from 'node:path';

const CONTENT_TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.ttf': 'font/ttf',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.txt': 'text/plain',
};

function fail(message) {
  console.error(`pack-assets: ${message}`);
  process.exit(1);
}

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i];
    const value = argv[i + 1];
    if (!key?.startsWith('--') || value === undefined) fail(`bad arguments: ${argv.join(' ')}`);
    args[key.slice(2)] = value;
  }
  for (const required of ['dist', 'out', 'csp']) {
    if (!args[required]) fail(`missing --${required}`);
  }
  return args;
}

function listFiles(root) {
  const found = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile()) found.push(full);
      else fail(`${full} is neither a file nor a directory`);
    }
  };
  walk(root);
  return found;
}

function contentTypeFor(file) {
  return CONTENT_TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream';
}

function scriptHash(bytes) {
  return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;
}

function hostPolicyWithHashes(hostPolicy, hashes) {
  const marker = "script-src 'self'";
  if (!hostPolicy.includes(marker)) fail(`host policy has no "${marker}"`);
  const extended = hashes.length ? `${marker} ${hashes.join(' ')}` : marker;
  return hostPolicy.replace(marker, extended);
}

function escapeAttribute(text) {
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

function withPolicyMeta(html, pagePolicy, hostPolicy) {
  const head = /<head(\s[^>]*)?>/i.exec(html);
  if (!head) fail('index.html has no <head>');
  const metas =
    `<meta http-equiv="Content-Security-Policy" content="${escapeAttribute(pagePolicy)}">` +
    `<meta http-equiv="Content-Security-Policy" content="${escapeAttribute(hostPolicy)}">`;
  const at = head.index + head[0].length;
  return html.slice(0, at) + metas + html.slice(at);
}

function compress(bytes, contentType) {
  const textual = contentType.startsWith('text/') || contentType === 'application/json' || contentType === 'image/svg+xml';
  return brotliCompressSync(bytes, {
    params: {
      [zlib.BROTLI_PARAM_QUALITY]: 11,
      [zlib.BROTLI_PARAM_MODE]: textual ? zlib.BROTLI_MODE_TEXT : zlib.BROTLI_MODE_GENERIC,
      [zlib.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  const dist = path.resolve(args.dist);
  const out = path.resolve(args.out);
  const policies = JSON.parse(fs.readFileSync(args.csp, 'utf8'));
  if (typeof policies.page_policy !== 'string' || typeof policies.host_policy !== 'string') {
    fail(`${args.csp} lacks page_policy or host_policy`);
  }

  const files = listFiles(dist)
    .map((full) => ({ full, path: '/' + path.relative(dist, full).split(path.sep).join('/') }))
    .sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  if (!files.some((f) => f.path === '/index.html')) fail(`${dist} has no index.html`);

  const contents = new Map(files.map((f) => [f.path, fs.readFileSync(f.full)]));
  const scriptHashes = files
    .filter((f) => contentTypeFor(f.path) === 'text/javascript')
    .map((f) => scriptHash(contents.get(f.path)));
  const hostPolicy = hostPolicyWithHashes(policies.host_policy, scriptHashes);
  const page = withPolicyMeta(contents.get('/index.html').toString('utf8'), policies.page_policy, hostPolicy);
  contents.set('/index.html', Buffer.from(page, 'utf8'));

  fs.rmSync(path.join(out, 'files'), { recursive: true, force: true });
  const entries = [];
  for (const f of files) {
    const bytes = contents.get(f.path);
    const contentType = contentTypeFor(f.path);
    const stream = compress(bytes, contentType);
    if (!brotliDecompressSync(stream).equals(bytes)) fail(`${f.path} does not decompress to its bytes`);
    const file = `files${f.path}.br`;
    fs.mkdirSync(path.dirname(path.join(out, file)), { recursive: true });
    fs.writeFileSync(path.join(out, file), stream);
    entries.push({
      path: f.path,
      file,
      content_type: contentType,
      size: bytes.length,
      stored: stream.length,
      sha256: createHash('sha256').update(bytes).digest('hex'),
    });
  }

  const scripts = entries.filter((e) => e.content_type === 'text/javascript');
  if (scripts.length !== scriptHashes.length) fail('a script has no hash');
  if (entries.length !== files.length) fail('a file is missing from the manifest');

  const manifest = { format: 1, entries, script_hashes: scriptHashes, page_hashes: { '/index.html': [] } };
  fs.mkdirSync(out, { recursive: true });
  fs.writeFileSync(path.join(out, 'manifest.json'), JSON.stringify(manifest, null, 2) + '\n');

  if (args.depfile) {
    const escape = (p) => p.replace(/ /g, '\\ ');
    const inputs = [path.resolve(args.csp), ...files.map((f) => f.full)].map(escape);
    fs.writeFileSync(args.depfile, `${escape(path.join(out, 'manifest.json'))}: ${inputs.join(' ')}\n`);
  }
}

main();
