// The voice panel as the voice suites drive it: a signed-in workspace on the
// stand-in core, the panel opened by its shortcut, and the orb's phase.
import { argsOf, signedInBootstrap, waitUntil } from './app.mjs';

const SET_UP = { setupCompletedVersion: '0.2.18', selection: 'portfolio' };
export const PRESENCE = '.voice-presence';

export const signedIn = (harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
};

export const opCalls = (app, operation) => argsOf(app.host, 'core_request').filter((args) => args.operation === operation);
export const panel = (page) => page.getByRole('region', { name: 'Voice mode panel' });
export const draft = (page) => panel(page).getByRole('textbox', { name: 'Question or transcript' });
export const orb = (page) => page.getByRole('button', { name: 'Corva', exact: true });
export const captions = (page) => panel(page).getByRole('list', { name: 'Captions' });

/** The orb's description: the phase it shows. */
export const orbPhase = (page) =>
  page.evaluate(() => {
    const button = document.querySelector('.voice-orb');
    return document.getElementById(button?.getAttribute('aria-describedby') ?? '')?.textContent ?? '';
  });

export async function openWorkspace(app, { scenario, state = {}, microphone = false } = {}) {
  await app.useCore(scenario);
  const window = await app.open({ microphone, storage: { state: { ...SET_UP, ...state }, version: 0 } });
  await window.page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  return window;
}

export async function openVoice(app, page, opening = 1) {
  await page.keyboard.press('Control+Shift+V');
  await panel(page).waitFor();
  await waitUntil(() => opCalls(app, 'voice.sessionCreate').length === opening, 'the voice session');
}

export async function sendTyped(page, text) {
  await draft(page).fill(text);
  await panel(page).getByRole('button', { name: 'Send', exact: true }).click();
}
