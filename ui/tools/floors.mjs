// The floors of ui/src, top to bottom, and the lint rule that keeps them: a
// folder (or a file standing straight in src/) imports only from folders on
// the floors below its own, never sideways and never up. The README's
// "Layout" section names the same floors.
import path from 'node:path';

export const FLOORS = [
  ['main'],
  ['startup'],
  ['shell'],
  ['voice'],
  ['chat', 'market', 'news', 'palette', 'portfolio', 'research', 'settings', 'setup', 'signin', 'tray'],
  ['holdings', 'profile', 'shared'],
  ['markdown', 'ops'],
  ['catalogue', 'core', 'ui'],
  ['queries', 'store'],
  ['bridge', 'format', 'generated', 'platform', 'styles', 'zod-setup'],
];

const floorOf = new Map(FLOORS.flatMap((rooms, index) => rooms.map((room) => [room, index])));

/** The folder of src/ a path lies in (or, for a file straight in src/, its name without the extension); null outside src/. */
function roomOf(srcDir, file) {
  const relative = path.relative(srcDir, file);
  if (relative === '' || relative.startsWith('..') || path.isAbsolute(relative)) return null;
  const parts = relative.split(path.sep);
  return parts.length === 1 ? parts[0].replace(/\.tsx?$/, '') : parts[0];
}

export const importsDownward = {
  meta: {
    type: 'problem',
    docs: { description: 'A folder of ui/src imports only from the floors below its own.' },
    schema: [],
  },
  create(context) {
    const filename = context.filename;
    const srcDir = path.join(context.cwd, 'src');
    const from = roomOf(srcDir, filename);
    if (from === null) return {};
    if (!floorOf.has(from)) {
      return {
        Program(node) {
          context.report({ node, message: `'${from}' stands on no floor: add it to the floors in tools/floors.mjs.` });
        },
      };
    }
    const check = (node, source) => {
      if (!source || typeof source.value !== 'string' || !source.value.startsWith('.')) return;
      const to = roomOf(srcDir, path.resolve(path.dirname(filename), source.value));
      if (to === null || to === from) return;
      if (!floorOf.has(to)) {
        context.report({ node: source, message: `'${to}' stands on no floor: add it to the floors in tools/floors.mjs.` });
        return;
      }
      if (floorOf.get(to) > floorOf.get(from)) return;
      const where = floorOf.get(to) === floorOf.get(from) ? 'on its own floor' : 'above it';
      context.report({
        node: source,
        message: `'${from}' imports from '${to}', which stands ${where}: a folder imports only from the floors below its own (tools/floors.mjs); move what both use below them.`,
      });
    };
    return {
      ImportDeclaration: (node) => check(node, node.source),
      ExportNamedDeclaration: (node) => check(node, node.source),
      ExportAllDeclaration: (node) => check(node, node.source),
      ImportExpression: (node) => check(node, node.source),
    };
  },
};
