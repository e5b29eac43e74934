// How the research screen holds together in Chromium against the stand-in
// core: the dossier list keeps its contrast in both schemes with the pointer
// resting on the selected row or on another one, and INFY's verdict sheet stays
// inside its column at every window width, leaving the rail uncovered.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, signedInBootstrap, standinSkip } from './support/app.mjs';
import { axeViolations } from './support/axe.mjs';

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };
const scenario = {
  default: {
    answers: { 'research.state': { 'subject=INFY': 'infy', 'subject=TCS': 'tcs' }, 'market.levels': { 'recent_days=200': '200-days' } },
  },
};

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

/** The research tab with INFY chosen from the list by the pointer, as a user does. */
async function openInfy() {
  await app().useCore(scenario);
  const { page } = await app().open({ storage: SET_UP });
  await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  await page.keyboard.press('Control+1');
  const list = page.getByRole('complementary', { name: 'Research list' });
  await list.getByRole('button', { name: /^INFY\b/ }).click();
  const shown = page.locator('.research-slot:not([hidden])');
  await shown.getByRole('heading', { name: 'INFY', level: 2 }).waitFor();
  return { page, list, shown };
}

describe('the research screen in Chromium', { skip: standinSkip }, () => {
  it('keeps the dossier list readable in both schemes, the pointer on the selected row or another', async () => {
    const { page, list } = await openInfy();
    const selected = list.locator('.dossier-row-selected');
    assert.match(await selected.textContent(), /^INFY/);
    // The selected row carries the two coloured texts that sit closest to the limit.
    await selected.getByText('Complete', { exact: true }).waitFor();
    await selected.getByText(/^Two stories since/).waitFor();
    for (const colorScheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme, reducedMotion: 'reduce' });
      for (const [where, row] of [
        ['the selected row', selected],
        ['another row', list.getByRole('button', { name: /^TCS\b/ })],
      ]) {
        await row.hover();
        assert.deepEqual(await axeViolations(page, '.side-column'), [], `axe on the dossier list, pointer on ${where} (${colorScheme})`);
      }
    }
    await page.emulateMedia({ colorScheme: null, reducedMotion: null });
  });

  it('keeps the verdict sheet inside its column, clear of the rail, at every window width', async () => {
    const { page, shown } = await openInfy();
    const sheet = shown.locator('.verdict-sheet');
    const rail = shown.getByRole('complementary', { name: 'INFY rail' });
    const statements = rail.getByRole('button', { name: 'Statements' });
    const supported = sheet.getByRole('region', { name: 'Supported by evidence' });
    const exceptions = sheet.getByRole('region', { name: 'Material exceptions' });
    // Wide enough, the two claim columns stand side by side; narrower, the exceptions go under.
    for (const [width, sideBySide] of [
      [1100, false],
      [1320, false],
      [1700, true],
    ]) {
      await page.setViewportSize({ width, height: 840 });
      const [sheetBox, columnBox, railBox, buttonBox] = await Promise.all(
        [sheet, shown.locator('.dossier-document'), rail, statements].map((part) => part.boundingBox()),
      );
      assert.ok(sheetBox.x + sheetBox.width <= columnBox.x + columnBox.width + 0.5, `${width}: the sheet spills out of its column`);
      assert.ok(sheetBox.x + sheetBox.width <= railBox.x + 0.5, `${width}: the sheet reaches into the rail`);
      // What the user meets: the rail's first button answers the pointer at its very left edge.
      const hit = await page.evaluate(
        ({ x, y }) => document.elementFromPoint(x, y)?.closest('button')?.textContent ?? null,
        { x: buttonBox.x + 2, y: buttonBox.y + buttonBox.height / 2 },
      );
      assert.equal(hit, 'Statements', `${width}: the left edge of "Statements" is covered`);
      const [pros, cons] = await Promise.all([supported.boundingBox(), exceptions.boundingBox()]);
      assert.equal(Math.abs(pros.y - cons.y) < 1, sideBySide, `${width}: the claim columns ${sideBySide ? 'stand side by side' : 'stack'}`);
    }
  });
});
