// The command palette in Chromium against the stand-in core: counting,
// searching, asking, the keys, focus, a crashed core, and opening a holding.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, argsOf, keepScreenshot, signedInBootstrap, standinSkip } from './support/app.mjs';
import { axeViolations } from './support/axe.mjs';

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };

async function openShell() {
  await app().useCore();
  const window = await app().open({ storage: SET_UP });
  await window.page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  return window;
}

const palette = (page) => page.getByRole('dialog', { name: 'Command palette' });
const foot = (page) => palette(page).locator('.palette-count');
const search = (page) => page.getByRole('combobox', { name: 'Jump to or run a command' });

describe('the command palette', { skip: standinSkip }, () => {
  it('counts, searches, asks without sending, and gives the focus back', async () => {
    const { page } = await openShell();
    const composer = page.getByRole('textbox', { name: 'Message Corva' });
    await composer.focus();
    await page.keyboard.press('Control+k');
    await palette(page).waitFor();
    // 13 commands, 5 equity holdings, 6 research subjects.
    await foot(page).getByText('24 commands').waitFor();
    assert.equal(await search(page).getAttribute('placeholder'), 'Jump to or run a command…');
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await keepScreenshot(page, 'palette');

    const first = await search(page).getAttribute('aria-activedescendant');
    assert.equal(first, 'palette-nav.research');
    await page.keyboard.press('ArrowUp');
    assert.equal(await search(page).getAttribute('aria-activedescendant'), first);
    await page.keyboard.press('ArrowDown');
    assert.equal(await search(page).getAttribute('aria-activedescendant'), 'palette-nav.chat');

    await page.keyboard.type('zzqq');
    await foot(page).getByText('1 commands').waitFor();
    await palette(page).getByRole('option', { name: /Ask Corva: zzqq/ }).waitFor();
    await page.keyboard.press('Enter');
    await palette(page).waitFor({ state: 'detached' });
    assert.equal(await composer.inputValue(), 'zzqq');
    assert.equal(argsOf(app().host, 'core_request').filter((args) => args.operation === 'chat.send').length, 0);

    await composer.focus();
    await page.keyboard.press('Control+k');
    await palette(page).waitFor();
    await page.keyboard.press('Escape');
    await palette(page).waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Message Corva');
  });

  it('opens a holding on the Portfolio tab, and offers only the fixed commands without the core', async () => {
    const { page } = await openShell();
    await page.keyboard.press('Control+k');
    await foot(page).getByText('24 commands').waitFor();
    await page.keyboard.type('infy');
    const holdings = palette(page).getByRole('group', { name: 'Holdings' });
    await holdings.getByRole('option', { name: /INFY/ }).click();
    await palette(page).waitFor({ state: 'detached' });
    await page.getByRole('tablist', { name: 'Screen' }).getByRole('tab', { name: 'Portfolio', selected: true }).waitFor();

    app().host.emit('core://crashed', {});
    await page.getByRole('button', { name: 'Corva status' }).filter({ hasNotText: 'Ready' }).waitFor();
    await page.keyboard.press('Control+k');
    await foot(page).getByText('13 commands').waitFor();
  });
});
