// The news surface in Chromium against the stand-in core: markets, story
// cards and thumbnails through the host, the refresh rules, the banners and
// the empty states, by pointer and by keys.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { it } from './support/shard.mjs';
import { appPerTest, argsOf, hostBarrier, keepScreenshot, runForWhenAnswered, signedInBootstrap, standinSkip, waitUntil } from './support/app.mjs';
import { axeViolations } from './support/axe.mjs';
import { CoreError } from './support/core-request.mjs';

const SET_UP = { state: { setupCompletedVersion: '0.2.18', selection: 'chat' }, version: 0 };
const PNG = 'data:image/png;base64,iVBORw0KGgo=';

const app = appPerTest((harness) => {
  harness.host.handle('bootstrap', () => signedInBootstrap());
});

const gathers = () =>
  app()
    .host.callsOf('core_request')
    .filter((call) => call.args.operation === 'news.gather')
    .map((call) => call.args.body);

async function openShell({ answers = {}, state = {} } = {}) {
  await app().useCore({ default: { answers: { 'news.state': 'feeds', ...answers } } });
  const window = await app().open({ storage: { ...SET_UP, state: { ...SET_UP.state, ...state } } });
  await window.page.getByRole('toolbar', { name: 'Workspace' }).waitFor();
  await window.page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Ready' }).waitFor();
  return window;
}

async function showNews(page) {
  await page.keyboard.press('Control+5');
  await page.getByRole('main', { name: 'News' }).waitFor();
}

const wire = (page) => page.getByRole('main', { name: 'News' });

describe('the news surface', { skip: standinSkip }, () => {
  it('reads a stored market outside the list as India, and asks the host once per thumbnail address', async () => {
    app().host.handle('news_thumbnail', ({ url }) => (url === 'https://cdn.example/x.jpg' ? PNG : 'https://evil/x.png'));
    const { page } = await openShell({ answers: { 'news.gather': 'images' }, state: { newsMarket: 'europe' } });
    await showNews(page);
    await wire(page).getByRole('button', { name: 'India', exact: true, pressed: true }).waitFor();
    await wire(page).locator('img.news-thumb').waitFor();
    await waitUntil(() => app().host.callsOf('news_thumbnail').length === 2, 'two thumbnail requests');
    assert.deepEqual(argsOf(app().host, 'news_thumbnail'), [{ url: 'https://cdn.example/x.jpg' }, { url: 'https://cdn.example/evil.jpg' }]);
    assert.equal(await wire(page).locator('img.news-thumb').getAttribute('src'), PNG);
    assert.equal(await wire(page).locator('img.news-thumb').count(), 1);
    await wire(page).getByRole('button', { name: /Adani Ports traffic steady/ }).locator('.news-monogram').waitFor();
    assert.equal(gathers()[0].market, 'india');

    await wire(page).getByRole('button', { name: 'Macro', exact: true }).click();
    await waitUntil(() => gathers().some((body) => body.market === 'macro'), 'the macro wire');
    await wire(page).getByRole('button', { name: 'India', exact: true }).click();
    await wire(page).locator('img.news-thumb').waitFor();
    assert.equal(app().host.callsOf('news_thumbnail').length, 2, 'no second request after switching back');
    assert.deepEqual(await axeViolations(page, '.news-surface'), []);
    await keepScreenshot(page, 'news-wire');
  });

  it('opens a story in the browser through the host, and shows markup as text', async () => {
    const { page } = await openShell({ answers: { 'news.gather': 'markup' } });
    await showNews(page);
    const card = wire(page).getByRole('button', { name: /<b>Rates<\/b> steady/ });
    await card.waitFor();
    assert.equal(await wire(page).locator('.news-card b').count(), 0);
    const before = page.url();
    await card.click();
    await waitUntil(() => app().host.callsOf('open_external').length === 1, 'open_external');
    assert.deepEqual(argsOf(app().host, 'open_external'), [{ url: 'https://news.example.com/rates' }]);
    assert.equal(page.url(), before);
    await wire(page).getByRole('button', { name: /Source health and coverage/ }).click();
    await wire(page).getByText('Top themes', { exact: true }).waitFor();
    await wire(page).getByText('Rates steady', { exact: true }).waitFor();
  });

  it('gathers every 30 s while visible, never while hidden, and one manual gather at a time', async () => {
    const { page } = await openShell({});
    await page.clock.install();
    await showNews(page);
    await wire(page).getByRole('heading', { name: 'Headlines' }).waitFor();
    assert.equal(gathers().length, 1);
    await runForWhenAnswered(page, 30_000);
    await waitUntil(() => gathers().length === 2, 'an automatic gather after 30 s');
    assert.deepEqual(gathers().map((body) => body.silent), [true, true]);

    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.clock.runFor(60_000);
    await hostBarrier(page);
    assert.equal(gathers().length, 2, 'no gather while hidden');
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });

    const held = app().host.holdOperation('news.gather');
    const update = wire(page).getByRole('button', { name: 'Update' });
    assert.equal(await update.getAttribute('title'), 'Force a gather now (Ctrl+R) — restarts the refresh countdown');
    await update.click();
    await update.click({ force: true }).catch(() => undefined);
    await page.keyboard.press('Control+r');
    await waitUntil(() => held.waiting >= 1, 'a held gather');
    await hostBarrier(page);
    assert.equal(held.waiting, 1);
    assert.equal(gathers().at(-1).silent, false);
    held.fail(new CoreError('transport', 'The core did not answer.'));
    await wire(page).getByText('Saved stories', { exact: true }).waitFor();
    await wire(page).getByText('Showing saved stories. The core did not answer.', { exact: true }).waitFor();
    await wire(page).getByRole('button', { name: 'Retry', exact: true }).waitFor();
  });

  it('shows the failed sources banner, the empty stale wire and the exhausted core', async () => {
    const first = await openShell({ answers: { 'news.gather': 'providers-failed' } });
    await showNews(first.page);
    const banner = wire(first.page).getByRole('alert').filter({ hasText: 'ET, Mint failed to respond — showing the remaining coverage.' });
    await banner.waitFor();
    await banner.getByRole('button', { name: 'Retry sources' }).click();
    await waitUntil(() => gathers().some((body) => body.silent === false), 'a manual gather');
    assert.deepEqual(await axeViolations(first.page, '.news-surface'), []);
  });

  it('shows an empty stale wire without the staleness banner', async () => {
    const { page } = await openShell({ answers: { 'news.gather': 'stale-empty' } });
    await showNews(page);
    await wire(page).getByText('No stories in the last 24h for this market.', { exact: true }).waitFor();
    assert.equal(await wire(page).getByText(/Best available data is/).count(), 0);
    await wire(page).getByRole('button', { name: 'Check again' }).waitFor();
    assert.deepEqual(await axeViolations(page, '.news-surface'), []);
  });

  it('offers a restart when the core gave up', async () => {
    const { page } = await openShell();
    app().host.emit('core://restart-exhausted', { detail: 'The core stopped 5 times in a row.' });
    await page.getByRole('button', { name: 'Corva status' }).filter({ hasText: 'Engine stopped' }).waitFor();
    await showNews(page);
    await wire(page).getByText('The core gave up restarting', { exact: true }).waitFor();
    await wire(page).getByRole('button', { name: 'Restart Core' }).click();
    await waitUntil(() => app().host.callsOf('core_restart').length === 1, 'core_restart');
  });

  it('is used by keys alone', async () => {
    const { page } = await openShell({ answers: { 'news.gather': 'images' } });
    await showNews(page);
    await wire(page).getByRole('heading', { name: 'Headlines' }).waitFor();
    await wire(page).getByRole('button', { name: 'India', exact: true }).focus();
    await page.keyboard.press('ArrowRight');
    await wire(page).getByRole('button', { name: 'Macro', exact: true, pressed: true }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.market), 'macro');
    await page.keyboard.press('ArrowLeft');
    await wire(page).getByRole('button', { name: 'India', exact: true, pressed: true }).waitFor();
    // From the chips, Tab reaches the story cards; Enter opens the focused one.
    let opened = false;
    for (let press = 0; press < 12 && !opened; press++) {
      await page.keyboard.press('Tab');
      opened = await page.evaluate(() => document.activeElement?.classList.contains('news-card') ?? false);
    }
    assert.ok(opened, 'a story card took focus');
    await page.keyboard.press('Enter');
    await waitUntil(() => app().host.callsOf('open_external').length === 1, 'open_external');
    assert.deepEqual(argsOf(app().host, 'open_external'), [{ url: 'https://news.example.com/tata-steel' }]);
    const disclosure = wire(page).getByRole('button', { name: /Source health and coverage/ });
    await disclosure.focus();
    await page.keyboard.press('Enter');
    assert.equal(await disclosure.getAttribute('aria-expanded'), 'true');
    await page.keyboard.press('Shift+Tab');
  });
});
