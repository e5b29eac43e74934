// Runs axe (WCAG 2.1 A and AA) on what the page shows; a serious or critical
// violation fails the test. AxeBuilder injects axe through Playwright's
// evaluation, never a <script> element, which the page policy refuses.
import assert from 'node:assert/strict';
import { AxeBuilder } from '@axe-core/playwright';

export async function expectAccessible(page, what, { include } = {}) {
  // Colours are measured as shown: let fade-ins finish first.
  await page.evaluate(() => Promise.all(document.getAnimations().map((animation) => animation.finished.catch(() => undefined))));
  let builder = new AxeBuilder({ page }).withTags(['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']);
  if (include) builder = builder.include(include);
  const { violations } = await builder.analyze();
  const serious = violations
    .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
    .map((violation) => `${violation.id} (${violation.impact}): ${violation.nodes.map((node) => node.target.join(' ')).join(', ')}`);
  assert.deepEqual(serious, [], `axe on ${what}`);
}
