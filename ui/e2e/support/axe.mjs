// Runs axe-core in a page and reports what a screen-reader or keyboard user
// would meet: serious and critical rule violations, and the page's landmark
// and heading outline. The script goes in through DevTools evaluation, so the
// page's own script policy stays as the program ships it.
import fs from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const AXE_SOURCE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

/** Serious and critical violations on the page, one line per rule and element. */
export async function axeViolations(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE_SOURCE);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, targets: v.nodes.map((n) => n.target.join(' ')) }));
  });
  return violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .flatMap((v) => v.targets.map((target) => `${v.id} (${v.impact}): ${target}`));
}

/** Every rule axe flags at any impact, for the outline rules the program keeps on every screen. */
export async function axeRuleIds(page, rules) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE_SOURCE);
  return page.evaluate(async (only) => {
    const result = await window.axe.run(document, { runOnly: { type: 'rule', values: only }, resultTypes: ['violations'] });
    return result.violations.map((v) => v.id).sort();
  }, rules);
}

/** What the outline offers: the visible main landmarks and level-one headings, and where focus is. */
export function outline(page) {
  return page.evaluate(() => {
    const shown = (element) => !element.closest('[hidden], [aria-hidden="true"], [inert]');
    const text = (element) => element.textContent.trim().replace(/\s+/g, ' ');
    const focused = document.activeElement;
    return {
      mains: [...document.querySelectorAll('main, [role="main"]')].filter(shown).length,
      h1: [...document.querySelectorAll('h1, [role="heading"][aria-level="1"]')].filter(shown).map(text),
      focus: focused && focused !== document.body ? `${focused.tagName.toLowerCase()}: ${text(focused) || focused.getAttribute('aria-label') || ''}` : 'body',
    };
  });
}
