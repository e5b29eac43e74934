// Accessibility checks with axe (WCAG 2.1 A and AA, and for the whole-screen
// walk every rule). axe is put into the page through Playwright's evaluation,
// never a script element, which the page's content policy refuses, and runs in
// the page itself: the page has no frames to gather results from, and the
// frame-by-frame run opens a blank page to merge them in, which cost more than
// the check. Only violations are collected. Serious and critical findings fail.
import fs from 'node:fs';
import { createRequire } from 'node:module';

const FAILING = new Set(['serious', 'critical']);
const require = createRequire(import.meta.url);
const AXE_SOURCE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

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
  await injectAxe(page);
  const violations = await page.evaluate(async (within) => {
    const result = await window.axe.run(within ? { include: [within] } : document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
      resultTypes: ['violations'],
    });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, targets: v.nodes.map((n) => n.target.join(' ')) }));
  }, include ?? null);
  return violations.filter((v) => FAILING.has(v.impact ?? '')).flatMap((v) => v.targets.map((target) => `${v.id}: ${target}`));
}

/** The serious findings inside each of `parts` that is on the page, joined; none of them there fails, as a check of nothing. */
export async function axeViolationsIn(page, parts) {
  const found = [];
  let checked = 0;
  for (const part of parts) {
    if ((await page.locator(part).count()) === 0) continue;
    checked += 1;
    found.push(...(await axeViolations(page, part)));
  }
  if (checked === 0) throw new Error(`axe: none of ${parts.join(', ')} is on the page`);
  return found;
}

async function injectAxe(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE_SOURCE);
}

/** Serious and critical findings of every rule, best practices included, as "rule: target" lines. */
export async function allSeriousViolations(page) {
  await injectAxe(page);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, targets: v.nodes.map((n) => n.target.join(' ')) }));
  });
  return violations.filter((v) => FAILING.has(v.impact ?? '')).flatMap((v) => v.targets.map((target) => `${v.id}: ${target}`));
}

/** The rules among `rules` that the page breaks, at any impact. */
export async function axeRuleIds(page, rules) {
  await injectAxe(page);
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

/**
 * Shown controls drawn with the browser's own look: a button with words, a select or a field that no
 * rule of the program styles keeps the engine's control font size (13.33 px), its border and its background.
 */
export function unstyledControls(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('button, select, input:not([type="checkbox"]):not([type="radio"]):not([type="range"]), textarea')]
      .filter((el) => !el.closest('[hidden], [aria-hidden="true"]') && el.getClientRects().length > 0)
      .filter((el) => el.tagName !== 'BUTTON' || el.textContent.trim() !== '')
      .filter((el) => getComputedStyle(el).fontSize === '13.3333px')
      .map((el) => `${el.tagName.toLowerCase()}.${[...el.classList].join('.')} "${(el.textContent || el.getAttribute('aria-label') || '').trim().slice(0, 40)}"`),
  );
}
