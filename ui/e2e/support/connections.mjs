// The settings panes that talk to brokers, Kite, the vault, the gateway and
// plugins, as their suites open them: a signed-in workspace on the stand-in
// core, with the fake host answering those commands.
import assert from 'node:assert/strict';
import { signedInBootstrap } from './app.mjs';
import { axeViolations } from './axe.mjs';

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };

const PRESENT = new Set(['PORTFOLIO_KITE_API_KEY', 'TELEGRAM_ENABLED', 'TELEGRAM_BOT_TOKEN', 'TELEGRAM_OPERATOR_ID']);

/** The host's answers every test of these panes starts from. */
export function answerConnections(harness) {
  harness.host.handle('bootstrap', () => signedInBootstrap());
  harness.host.handle('auth_state', () => ({ session: 'verified', signout_pending: false, notice: null }));
  harness.host.handle('secret_status', ({ scope, names }) => ({
    scope,
    secrets: names.map((name) => ({ name, present: PRESENT.has(name), enabled: true })),
  }));
  harness.host.handle('kite_status', () => ({ connected: false, fresh: false, cleanup_pending: false, pinned: false, expires_display: null }));
  harness.host.handle('gateway_values', () => ({ TELEGRAM_OPERATOR_ID: '4242', TELEGRAM_ENABLED: '1' }));
}

/** Opens Settings on the pane, the stand-in core answering with `answers`, and installs the page's clock. */
export async function openPane(app, title, answers = {}) {
  await app.useCore({ default: { answers } });
  const window = await app.open({ storage: SET_UP });
  const { page } = window;
  await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  await page.clock.install();
  await page.keyboard.press('Control+6');
  await page.getByRole('navigation', { name: 'Settings' }).getByRole('button', { name: new RegExp(`^${title}`) }).click();
  await page.getByRole('heading', { level: 1, name: title }).waitFor();
  return window;
}

/** No serious or critical axe finding, in the dark and the light theme. */
export async function expectAccessible(page, what, include) {
  for (const colorScheme of ['dark', 'light']) {
    await page.emulateMedia({ colorScheme, reducedMotion: 'reduce' });
    assert.deepEqual(await axeViolations(page, include), [], `axe on ${what} (${colorScheme})`);
  }
  await page.emulateMedia({ colorScheme: null, reducedMotion: null });
}

export const menu = async (page, row, entry) => {
  await page.getByRole('button', { name: `${row} actions` }).click();
  await page.getByRole('menu', { name: `${row} actions` }).getByRole('menuitem', { name: entry }).click();
};
