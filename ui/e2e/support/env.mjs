import fs from 'node:fs';
import path from 'node:path';

/** The packed interface the tests serve; the build writes it under build/ui/packed. */
export function packedDir() {
  const dir = process.env.CORVANE_UI_PACKED ?? path.resolve(import.meta.dirname, '..', '..', '..', 'build', 'ui', 'packed');
  if (!fs.existsSync(path.join(dir, 'manifest.json'))) {
    throw new Error(`no packed interface at ${dir}: build the ui_assets target first`);
  }
  return dir;
}

/**
 * Where screenshots go: the folder ctest gives each suite under the build
 * tree, or ui/test-results when a suite is run by hand.
 */
export function resultsDir(...parts) {
  const base = process.env.CORVANE_UI_TEST_RESULTS ?? path.resolve(import.meta.dirname, '..', '..', 'test-results');
  const dir = path.join(base, ...parts);
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}
