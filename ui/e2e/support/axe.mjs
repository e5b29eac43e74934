// Accessibility checks with axe (WCAG 2.1 A and AA). axe is put into the
// page through Playwright's evaluation, never a script element, which the
// page's content policy refuses. Serious and critical findings fail.
import { AxeBuilder } from '@axe-core/playwright';

const FAILING = new Set(['serious', 'critical']);

/** The serious and critical violations on the page (or inside `include`), as "rule: target" lines. */
export async function axeViolations(page, include) {
  // Colours are judged after entrance animations (fades) have finished.
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation.effect?.getTiming().iterations !== Infinity)
        .map((animation) => animation.finished.catch(() => undefined)),
    ),
  );
  let builder = new AxeBuilder({ page }).withTags(['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']);
  if (include) builder = builder.include(include);
  const results = await builder.analyze();
  return results.violations
    .filter((violation) => FAILING.has(violation.impact ?? ''))
    .flatMap((violation) => violation.nodes.map((node) => `${violation.id}: ${node.target.join(' ')}`));
}
