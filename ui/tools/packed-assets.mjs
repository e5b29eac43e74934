// Reads a packed asset directory and answers requests the way the host's
// asset table does: path normalising, the three fallbacks ending at the page,
// decompression on every request, and the content type from the manifest.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

export function loadPacked(dir) {
  const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'manifest.json'), 'utf8'));
  const byPath = new Map();
  for (const entry of manifest.entries) {
    byPath.set(entry.path, { ...entry, stream: fs.readFileSync(path.join(dir, entry.file)) });
  }
  return { manifest, byPath };
}

/** The request path without query or fragment, one trailing "/" stripped, percent-decoded. */
export function normalisePath(requestPath) {
  let p = requestPath.split(/[?#]/)[0] ?? '';
  if (p.endsWith('/')) p = p.slice(0, -1);
  try {
    p = decodeURIComponent(p);
  } catch {
    // An undecodable path is looked up as it is, and falls back to the page.
  }
  p = p.replace(/^\/+/, '');
  return p === '' ? 'index.html' : p;
}

export function getAsset(packed, requestPath) {
  const wanted = normalisePath(requestPath);
  const candidates = [`/${wanted}`, `/${wanted}.html`, `/${wanted}/index.html`, '/index.html'];
  for (const candidate of candidates) {
    const entry = packed.byPath.get(candidate);
    if (entry) return { path: candidate, bytes: zlib.brotliDecompressSync(entry.stream), contentType: entry.content_type };
  }
  return undefined;
}
