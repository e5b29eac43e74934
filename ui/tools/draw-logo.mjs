// Draws the product logo, public/logo.png: 256 × 256, 8-bit RGBA. A rounded
// square in the interface's night blue, an open ring (the C of the name) in
// the accent colour, and a rising mark through its opening. Run by hand when
// the artwork changes; the PNG itself is committed.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const SIZE = 256;
const out = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'public', 'logo.png');

const clamp01 = (v) => Math.max(0, Math.min(1, v));
const coverage = (distance) => clamp01(0.5 - distance); // distance in pixels, negative inside

function roundedSquare(x, y) {
  const half = 120, radius = 56, c = SIZE / 2;
  const qx = Math.abs(x - c) - (half - radius);
  const qy = Math.abs(y - c) - (half - radius);
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - radius;
}

function openRing(x, y) {
  const c = SIZE / 2, r = 66, width = 22;
  const dx = x - c, dy = y - c;
  const angle = Math.atan2(dy, dx);
  const ring = Math.abs(Math.hypot(dx, dy) - r) - width / 2;
  // The opening faces right: cut the wedge within ±40° of the x axis.
  const gap = Math.abs(angle) < (40 * Math.PI) / 180 ? 40 : -40;
  return Math.max(ring, gap === 40 ? 1 : -Infinity);
}

function risingMark(x, y) {
  // A thick segment from the ring's centre up and out through the opening.
  const ax = 120, ay = 150, bx = 196, by = 92, half = 11;
  const vx = bx - ax, vy = by - ay;
  const t = clamp01(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy));
  return Math.hypot(x - (ax + t * vx), y - (ay + t * vy)) - half;
}

const rows = [];
for (let y = 0; y < SIZE; y++) {
  const row = Buffer.alloc(1 + SIZE * 4);
  for (let x = 0; x < SIZE; x++) {
    const px = x + 0.5, py = y + 0.5;
    const base = coverage(roundedSquare(px, py));
    const shade = py / SIZE;
    let r = 16 + 14 * shade, g = 19 + 16 * shade, b = 34 + 30 * shade;
    const ring = coverage(openRing(px, py));
    r += (97 - r) * ring; g += (143 - g) * ring; b += (232 - b) * ring;
    const mark = coverage(risingMark(px, py));
    r += (47 - r) * mark; g += (191 - g) * mark; b += (134 - b) * mark;
    const o = 1 + x * 4;
    row[o] = Math.round(r); row[o + 1] = Math.round(g); row[o + 2] = Math.round(b);
    row[o + 3] = Math.round(255 * base);
  }
  rows.push(row);
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const chunk = (type, data) => {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
};
const header = Buffer.alloc(13);
header.writeUInt32BE(SIZE, 0);
header.writeUInt32BE(SIZE, 4);
header[8] = 8; // bit depth
header[9] = 6; // RGBA
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', header),
  chunk('IDAT', zlib.deflateSync(Buffer.concat(rows), { level: 9 })),
  chunk('IEND', Buffer.alloc(0)),
]);
fs.writeFileSync(out, png);
process.stdout.write(`logo: ${png.length} bytes\n`);
