// Waits that poll from the test's side, so they hold while the page's own
// timers are paused.

/**
 * Waits until a condition holds. The condition may answer a value or a
 * promise; its answer is awaited, so an async condition is checked for what
 * it resolves to, not passed by the promise it returns.
 */
export async function waitUntil(condition, what, timeout = 30_000, interval = 20) {
  const start = Date.now();
  while (!(await condition())) {
    if (Date.now() - start > timeout) throw new Error(`${what}: not within ${timeout} ms`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

/** Waits until a condition in the page holds, polling from here (the page's own timers may be paused). */
export function waitInPage(page, condition, what, timeout = 20_000, arg = undefined) {
  return waitUntil(() => page.evaluate(condition, arg), what, timeout, 50);
}
