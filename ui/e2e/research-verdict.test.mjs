// A filed dossier's read-only views in Chromium against the stand-in core:
// the verdict sheet, the since-filed card, "What changed", the audit sheet of
// a failed attempt and the hold banner of a frozen dossier, then the verdict
// by keys alone with axe on what it opens.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, coreCallsOf, isFocused, signedInBootstrap, standinSkip, waitUntil } from './support/app.mjs';
import { axeViolationsIn } from './support/axe.mjs';

// Monday 2 March 2026, 10:00 in India: 23:30 the evening before in New York, the browser's zone.
const NOW = new Date('2026-03-02T04:30:00Z');
const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };
const PER_SUBJECT = {
  'subject=TCS': 'tcs',
  'subject=INFY': 'infy',
  'subject=YESBANK': 'invalidated',
  'subject=HDFCBANK': 'hdfcbank',
  'detail=cursor&subject=TCS': 'cursor',
};

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const opCalls = (operation) => coreCallsOf(app().host, operation);

async function assertAccessible(page, what) {
  assert.deepEqual(await axeViolationsIn(page, ["[data-tab='research']", '.sheet-scrim']), [], `axe found serious problems on ${what}`);
}

/** The research tab with a subject's dossier shown, the clock at NOW. */
async function openDossier(subject, perSubject = {}) {
  await app().useCore({ default: { answers: { 'research.state': { ...PER_SUBJECT, ...perSubject } } } });
  const { page } = await app().open({ storage: SET_UP });
  await page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  await page.clock.install({ time: NOW });
  await page.keyboard.press('Control+1');
  await page.getByRole('complementary', { name: 'Research list' }).getByRole('button', { name: new RegExp(`^${subject}\\b`) }).click();
  const shown = page.locator('.research-slot:not([hidden])');
  await shown.getByRole('heading', { name: subject, level: 2 }).waitFor();
  return { page, shown };
}

describe('a filed dossier read', { skip: standinSkip }, () => {
  it('lays out the verdict of INFY with its scorecard, news read and since-filed card', async () => {
    const { shown } = await openDossier('INFY');
    const sheet = shown.getByRole('region', { name: 'INFY' });
    await sheet.getByText('DOSSIER · REVISION 2', { exact: true }).waitFor();
    assert.match(await sheet.locator('.verdict-stamp').innerText(), /^FILED 20 NOV 11:30 IST · \S+ AGO$/);
    assert.equal(await sheet.locator('.verdict-identity').textContent(), 'NSE  ·  INFORMATION TECHNOLOGY (NSE classification)  ·  38 EVIDENCE ROWS  ·  2 OPERATOR-SUPPLIED FIELDS');
    await sheet.getByRole('group', { name: 'Status passed' }).waitFor();
    assert.equal(await sheet.getByRole('group', { name: 'Status passed' }).getAttribute('data-outcome'), 'supported');

    const card = sheet.getByRole('group', { name: /^Conviction / });
    assert.equal(
      await card.getAttribute('aria-label'),
      'Conviction 72 of 100, Quality 8.1 of 10, Confidence 70 percent, Expected return +11.5 percent, Valuation fair, Moat narrow',
    );
    assert.equal(await card.getByRole('meter', { name: 'Conviction' }).getAttribute('aria-valuenow'), '72');
    const outcomes = {};
    for (const name of ['Gates 7/7', 'MoS required 15% missed', 'Expectations gap +4.0%']) {
      outcomes[name] = await card.getByRole('group', { name }).getAttribute('data-outcome');
    }
    assert.deepEqual(outcomes, { 'Gates 7/7': 'supported', 'MoS required 15% missed': 'exception', 'Expectations gap +4.0%': 'neutral' });
    await sheet
      .getByText('Scored over 90 of 100 weight. 10 could not be scored and was removed from the denominator, not defaulted to zero.', { exact: true })
      .waitFor();
    // The news brief is there, so its read replaces the quality basis.
    await sheet.getByRole('heading', { name: 'News read for this assessment' }).waitFor();
    assert.equal(await sheet.getByText('Quality basis').count(), 0);
    await sheet.getByText('9/9 STAGES', { exact: true }).waitFor();

    const since = shown.getByRole('region', { name: 'Since this research was filed' });
    await since.getByText('Since it was filed the share has moved +9.4%, and the index +3.1%.', { exact: true }).waitFor();
    await since.getByText('NSE: “Infosys announces a USD 1.1 billion renewal”', { exact: true }).waitFor();
    await since.getByText('Matched: Large deal', { exact: true }).waitFor();
    assert.equal(await since.getByRole('link').count(), 0);
  });

  it('shows a failed audit of this revision and evidence as an incomplete attempt only', async () => {
    const { shown } = await openDossier('INFY', { 'subject=INFY': 'audit-failed' });
    const audit = shown.getByRole('region', { name: 'Final cross-stage audit' });
    await audit.waitFor();
    assert.equal(await audit.getByRole('group', { name: 'Result did not complete' }).getAttribute('data-outcome'), 'exception');
    assert.equal(
      await audit.locator('.audit-block-provenance').textContent(),
      'gpt-4.1-mini  ·  incomplete attempt  ·  rev 2  ·  audit.v3  ·  sha256 9f2c9f2c9f2c…  ·  09:00:00 IST · 1h ago',
    );
    await audit.getByText('This attempt does not establish a completed cross-stage audit result.', { exact: true }).waitFor();
    await audit.getByText('The audit model did not answer within its time limit.', { exact: true }).waitFor();
    // The stored analysis of the attempt is not shown as a result.
    assert.equal(await audit.getByText('Rounded to one decimal.').count(), 0);
    assert.equal(await shown.getByRole('region', { name: 'INFY' }).getByRole('group', { name: 'Status failed' }).getAttribute('data-outcome'), 'exception');
  });

  it('holds a frozen dossier behind its red-flag banner, with no links', async () => {
    const { shown } = await openDossier('YESBANK');
    const banner = shown.locator('.hold-banner');
    await banner.getByText('On hold — a red-flag event happened after this research.', { exact: true }).waitFor();
    await banner.getByText('Frozen: the auditor resigned.', { exact: true }).waitFor();
    await banner.getByText('Matched: auditor_exit', { exact: true }).waitFor();
    await banner
      .getByText('NSE: “Auditor resigns citing information access” · 2026-01-22 · filing or regulator · receipt kept', { exact: true })
      .waitFor();
    await banner
      .getByText('The stored verdict is retained for inspection and is unchanged. Restart opens a new revision with this event in evidence.', { exact: true })
      .waitFor();
    assert.equal(await banner.getByRole('link').count(), 0);
  });

  it('reads the verdict by keys alone: the news check, what changed and the audit fingerprint, with axe clean', async () => {
    const { page, shown } = await openDossier('INFY');
    await shown.getByRole('region', { name: 'INFY' }).waitFor();
    await waitUntil(() => opCalls('research.tripwireCheck').length === 1, 'the automatic news check');
    await assertAccessible(page, 'the verdict sheet');

    const check = shown.getByRole('button', { name: 'Check for news' });
    await check.focus();
    await page.keyboard.press('Enter');
    await shown.getByText('Found 2 new items.', { exact: true }).waitFor();
    assert.deepEqual(opCalls('research.tripwireCheck')[1].body, { subject: 'INFY', force: true });
    assert.equal(await isFocused(check), true);

    // Tab moves on from the check to the disclosures below it.
    const changed = shown.getByRole('button', { name: 'What changed' });
    for (let presses = 0; presses < 4 && !(await isFocused(changed)); presses++) await page.keyboard.press('Tab');
    assert.equal(await isFocused(changed), true, 'Tab reaches "What changed"');
    await page.keyboard.press('Enter');
    assert.equal(await changed.getAttribute('aria-expanded'), 'true');
    const sinceRevision = shown.getByRole('region', { name: 'Since revision 1' });
    await sinceRevision.getByText('Added as something that would prove the thesis wrong: Attrition above 20%', { exact: true }).waitFor();
    await shown.getByRole('region', { name: 'Since the last refresh of this revision' }).getByText('4.10 to 6.20 (+2.10)', { exact: true }).waitFor();

    const fingerprint = shown.getByRole('button', { name: 'Audit fingerprint' });
    await fingerprint.focus();
    await page.keyboard.press('Space');
    await shown.getByText('9f2c9f2c9f2c9f2c9f2c9f2c9f2c9f2c9f2c9f2c9f2c9f2c9f2c9f2c9f2c9f2c', { exact: true }).waitFor();
    await assertAccessible(page, 'the opened comparisons and audit fingerprint');
    await page.keyboard.press('Space');
    assert.equal(await fingerprint.getAttribute('aria-expanded'), 'false');
  });
});
