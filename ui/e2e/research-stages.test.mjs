// The filed stages of a dossier in Chromium against the stand-in core: one row
// open at a time and kept per subject, the findings by their value shapes,
// worker text shown as text, empty findings, and the record by keys alone with
// axe clean.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, keepScreenshot, signedInBootstrap, standinSkip } from './support/app.mjs';
import { axeViolations } from './support/axe.mjs';

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };
const PER_SUBJECT = {
  'subject=TCS': 'tcs',
  'subject=INFY': 'infy',
  'subject=YESBANK': 'invalidated',
  'detail=cursor&subject=TCS': 'cursor',
};

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

async function openDossier(subject, perSubject = PER_SUBJECT) {
  await app().useCore({ default: { answers: { 'research.state': perSubject } } });
  const window = await app().open({ storage: SET_UP });
  const { page } = window;
  await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  await page.clock.install();
  await page.keyboard.press('Control+1');
  const side = page.getByRole('complementary', { name: 'Research list' });
  await side.getByRole('button', { name: new RegExp(`^${subject}\\b`) }).click();
  const shown = page.locator('.research-slot:not([hidden])');
  await shown.getByRole('heading', { name: subject, level: 2 }).waitFor();
  return { page, side, shown, record: shown.getByRole('list', { name: 'Filed stages' }) };
}

/** The record's own part of the page for axe: the stage list and what it expanded. */
async function assertAccessible(page, what) {
  assert.deepEqual(await axeViolations(page, '.stage-record'), [], `axe found serious problems on ${what}`);
}

const expandedOf = (toggle) => toggle.getAttribute('aria-expanded');

/** Presses `key` until `target` has the focus. */
async function pressUntilFocused(page, key, target, limit = 12) {
  for (let presses = 0; presses < limit; presses += 1) {
    if (await target.evaluate((element) => element === document.activeElement)) return;
    await page.keyboard.press(key);
  }
  assert.fail(`${key} never reached the target`);
}

describe('filed stages', { skip: standinSkip }, () => {
  it('opens one stage at a time by keys alone, keeps it per subject, and shows the findings', async () => {
    const { page, side, shown, record } = await openDossier('INFY');
    const dialogs = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.message());
      void dialog.dismiss();
    });
    const valuation = record.getByRole('button', { name: '6 · Valuation, complete' });
    const industry = record.getByRole('button', { name: '2 · Industry & Position, complete' });
    await valuation.focus();
    await page.keyboard.press('Enter');
    assert.equal(await expandedOf(valuation), 'true');
    const upside = record.locator('.ledger-row').filter({ hasText: 'Upside to base' });
    assert.equal(await upside.locator('.ledger-value').innerText(), '12.3%');
    const fairValue = record.getByRole('region', { name: 'Fair value (Stage 6)' });
    assert.equal(await fairValue.locator('.range-bar-base').evaluate((mark) => mark.style.left), '53.75%');
    assert.deepEqual(await fairValue.locator('.range-bar-key').allInnerTexts(), ['bear ₹1,500.00', 'base ₹1,930.00', 'bull ₹2,300.00']);
    await record.getByText('Filed stage', { exact: true }).waitFor();
    await assertAccessible(page, 'an expanded valuation stage');
    await keepScreenshot(page, 'research-stage-valuation');

    // Back to the industry row by keys; opening it closes the valuation row.
    await pressUntilFocused(page, 'Shift+Tab', industry);
    await page.keyboard.press('Enter');
    assert.equal(await expandedOf(industry), 'true');
    assert.equal(await expandedOf(valuation), 'false');
    assert.equal(await upside.count(), 0);
    const forces = record.getByRole('region', { name: 'Five forces' }).locator('.finding-force');
    assert.deepEqual(await forces.locator('.finding-force-wording').allInnerTexts(), ['Moderate (4)', 'Weak (1)']);
    assert.deepEqual(
      await forces.locator('.finding-force-fill').evaluateAll((fills) => fills.map((fill) => [fill.style.width, fill.className])),
      [
        ['80%', 'finding-force-fill tone-loss'],
        ['20%', 'finding-force-fill tone-gain'],
      ],
    );
    await assertAccessible(page, 'the five forces');
    await keepScreenshot(page, 'research-stage-industry');

    // Another subject and back: the open row is kept for INFY.
    await side.getByRole('button', { name: /^TCS\b/ }).click();
    await shown.getByRole('heading', { name: 'TCS', level: 2 }).waitFor();
    await side.getByRole('button', { name: /^INFY\b/ }).click();
    await shown.getByRole('heading', { name: 'INFY', level: 2 }).waitFor();
    assert.equal(await expandedOf(industry), 'true');
    await industry.focus();
    await page.keyboard.press('Enter');
    assert.equal(await expandedOf(industry), 'false');

    await pressUntilFocused(page, 'Tab', record.getByRole('button', { name: '3 · Moat & Durability, complete' }));
    await page.keyboard.press('Enter');
    const news = record.getByRole('region', { name: 'What the news did here' });
    await news.getByText('Business Wire: “Infosys wins a five-year cloud contract”', { exact: true }).waitFor();
    await news.getByText('2026-02-20 · Reported by the press · read as favourable · affects pricing power', { exact: true }).waitFor();
    await news.getByText('Nothing in the news moved this stage.', { exact: true }).waitFor();

    const mandate = record.getByRole('button', { name: '1 · Mandate & Identity, complete' });
    await mandate.focus();
    await page.keyboard.press('Enter');
    await record.getByText('<img src=x onerror=alert(1)>', { exact: true }).waitFor();
    assert.equal(await shown.locator('img').count(), 0);
    await assertAccessible(page, 'the mandate stage');
    await page.keyboard.press('Enter');
    assert.equal(await expandedOf(mandate), 'false');
    assert.deepEqual(dialogs, []);
  });

  it('says so when a stage filed no findings', async () => {
    const { page, record } = await openDossier('TCS', { ...PER_SUBJECT, 'subject=TCS': 'findings-empty' });
    for (const name of ['1 · Mandate & Identity, complete', '2 · Industry & Position, complete']) {
      await record.getByRole('button', { name }).click();
      await record.getByText('No findings recorded yet.', { exact: true }).waitFor();
    }
    // A stage not filed yet has no receipt and no redo.
    await record.getByRole('button', { name: '4 · Financial Quality, not started' }).click();
    await record.getByText('No findings recorded yet.', { exact: true }).waitFor();
    assert.equal(await record.getByText('Filed stage', { exact: true }).count(), 0);
    assert.equal(await record.getByRole('button', { name: 'Re-run 4 · Financial Quality' }).count(), 0);
    await assertAccessible(page, 'an empty stage');
  });

  it('locks the redo of a frozen dossier and says why', async () => {
    const { record } = await openDossier('YESBANK');
    const redo = record.getByRole('button', { name: 'Re-run 1 · Mandate & Identity' });
    assert.equal(await redo.isDisabled(), true);
    assert.equal(await redo.getAttribute('title'), 'Frozen — red-flag event invalidated this verdict');
  });
});
