// Accessibility checks with axe (WCAG 2.1 A and AA), injected through
// Playwright's evaluation as AxeBuilder does: the page policy refuses a
// script element. A serious or critical violation fails the test.
import assert from 'node:assert/strict';
import { AxeBuilder } from '@axe-core/playwright';

const TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

/**
 * Runs axe on the page, or only on the parts named by `scope` (selectors;
 * those not on the page are left out), so a screen answers for itself.
 */
export async function assertAccessible(page, what, scope = []) {
  let builder = new AxeBuilder({ page }).withTags(TAGS);
  for (const selector of scope) {
    if ((await page.locator(selector).count()) > 0) builder = builder.include(selector);
  }
  const result = await builder.analyze();
  const serious = result.violations
    .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
    .map((violation) => `${violation.id} (${violation.impact}): ${violation.nodes.map((node) => node.target.join(' ')).join(', ')}`);
  assert.deepEqual(serious, [], `axe found serious problems on ${what}`);
}
