// Writes the modules that are derived from files outside the interface's
// sources: the route list (from the shared control-API table, less the routes
// only the host may call) and the stroke data of the icon set. Both land in
// src/generated/, which is rebuilt before every type check, test and build.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { HAND_DRAWN_ICONS, ICON_NAMES } from './icon-names.mjs';

const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const repoDir = path.resolve(uiDir, '..');
const outDir = path.join(uiDir, 'src', 'generated');

export function webRoutes(document) {
  return document.routes
    .filter((route) => route.host_only !== true)
    .map((route) => ({
      op: route.op,
      method: route.method,
      path: route.path,
      timeout: route.timeout ?? 'fast',
      query: route.query ?? [],
      accepts400Body: route.accepts_400_body === true,
    }));
}

// Written through a temporary name, so a type check running beside a build
// never reads a half-written module.
function writeIfChanged(file, text) {
  if (fs.existsSync(file) && fs.readFileSync(file, 'utf8') === text) return;
  const temporary = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(temporary, text);
  fs.renameSync(temporary, file);
}

function generateRoutes() {
  const document = JSON.parse(fs.readFileSync(path.join(repoDir, 'contracts', 'control-api.json'), 'utf8'));
  const routes = webRoutes(document);
  const body = routes.map((route) => `  ${JSON.stringify(route)},`).join('\n');
  writeIfChanged(
    path.join(outDir, 'routes.ts'),
    `// Generated from contracts/control-api.json by tools/generate.mjs; do not edit.\n` +
      `import type { RouteDef } from '../core/route-types';\n\n` +
      `export const ROUTES: readonly RouteDef[] = [\n${body}\n];\n`,
  );
  return routes.length;
}

/** The drawing elements of one icon file: [tag, attributes] pairs inside its <svg>. */
export function svgShape(svgText) {
  const body = svgText.slice(svgText.indexOf('>', svgText.indexOf('<svg')) + 1, svgText.lastIndexOf('</svg>'));
  const shape = [];
  for (const element of body.matchAll(/<(\w+)\s([^>]*?)\/>/g)) {
    const attributes = {};
    for (const attribute of element[2].matchAll(/([\w-]+)="([^"]*)"/g)) attributes[attribute[1]] = attribute[2];
    shape.push([element[1], attributes]);
  }
  return shape;
}

function generateIcons() {
  const iconDir = path.join(uiDir, 'node_modules', 'lucide-static', 'icons');
  const lines = [];
  for (const name of ICON_NAMES) {
    if (HAND_DRAWN_ICONS.includes(name)) continue;
    const file = path.join(iconDir, `${name}.svg`);
    if (!fs.existsSync(file)) throw new Error(`icon set has no icon named ${name}`);
    const shape = svgShape(fs.readFileSync(file, 'utf8'));
    if (shape.length === 0) throw new Error(`icon ${name} has no drawing elements`);
    lines.push(`  ${JSON.stringify(name)}: ${JSON.stringify(shape)},`);
  }
  writeIfChanged(
    path.join(outDir, 'icon-shapes.ts'),
    `// Generated from lucide-static (ISC) by tools/generate.mjs; do not edit.\n` +
      `import type { IconShape } from '../ui/icon-types';\n\n` +
      `export const ICON_NAMES: readonly string[] = ${JSON.stringify(ICON_NAMES)};\n\n` +
      `export const LUCIDE_SHAPES: Readonly<Record<string, IconShape>> = {\n${lines.join('\n')}\n};\n`,
  );
  return lines.length;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  fs.mkdirSync(outDir, { recursive: true });
  const routes = generateRoutes();
  const icons = generateIcons();
  process.stdout.write(`generate: ${routes} routes, ${icons} icons from the icon set\n`);
}
