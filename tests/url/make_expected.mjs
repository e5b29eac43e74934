// Writes the expected results of tests/url/cases.json with Node's own URL and
// URLSearchParams, which follow the URL Standard. Run it after editing the table:
//   node tests/url/make_expected.mjs          rewrite the table
//   node tests/url/make_expected.mjs --check  exit 1 when the committed table is stale
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const tablePath = fileURLToPath(new URL('./cases.json', import.meta.url));
const components = ['href', 'origin', 'protocol', 'username', 'password', 'host', 'hostname', 'port',
  'pathname', 'search', 'hash'];

function expectUrl(row) {
  try {
    const url = row.base === undefined ? new URL(row.input) : new URL(row.input, row.base);
    return Object.fromEntries(components.map((name) => [name, url[name]]));
  } catch {
    return { failure: true };
  }
}

// URLSearchParams drops one leading "?"; the one added here keeps the input's own.
const expectForm = (row) => [...new URLSearchParams(`?${row.input}`)];
const expectSerialization = (row) => new URLSearchParams(row.pairs).toString();

// One row a line keeps the table reviewable and its diffs small.
function render(table) {
  const section = (name) => `  ${JSON.stringify(name)}: [\n`
    + table[name].map((row) => `    ${JSON.stringify(row)}`).join(',\n') + '\n  ]';
  return `{\n${Object.keys(table).map(section).join(',\n')}\n}\n`;
}

const major = Number(process.versions.node.split('.')[0]);
if (major < 20) {
  console.error(`make_expected: Node 20 or later is required (found ${process.versions.node})`);
  process.exit(2);
}

const committed = readFileSync(tablePath, 'utf8');
const table = JSON.parse(committed);
const rows = (name) => table[name].map(({ expected, ...rest }) => rest);
const fresh = {
  urls: rows('urls').map((row) => ({ ...row, expected: expectUrl(row) })),
  forms: rows('forms').map((row) => ({ ...row, expected: expectForm(row) })),
  serializations: rows('serializations').map((row) => ({ ...row, expected: expectSerialization(row) })),
};
const text = render(fresh);

if (process.argv.includes('--check')) {
  if (text === committed) process.exit(0);
  const before = committed.split('\n');
  text.split('\n').forEach((line, i) => {
    if (line !== before[i]) console.error(`stale line ${i + 1}:\n  committed: ${before[i]}\n  expected:  ${line}`);
  });
  console.error('tests/url/cases.json is stale: run node tests/url/make_expected.mjs and commit the result');
  process.exit(1);
}
writeFileSync(tablePath, text);
