import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeHostBridge } from '../../tests/support/fake-host';
import { renderApp, resetApp, settle } from '../../tests/support/render-app';
import { appStore } from '../store/app-store';
import type { NewsMarket } from '../store/surfaces';
import { NewsSurface } from './NewsSurface';
import { resetPageThumbnailsForTest } from './thumbnail-cache';

let host: FakeHostBridge;
let gather: (body: Record<string, unknown>) => unknown;

const STORY = { url: 'https://news.example.com/a', source: 'Reuters', freshness: 'fresh', published_at: Date.now() / 1000 - 600 };
const stories = (fresh: number, total: number) =>
  Array.from({ length: total }, (_, index) => ({ ...STORY, title: `Story ${index}`, url: `${STORY.url}${index}`, freshness: index < fresh ? 'fresh' : 'recent' }));
const WIRE = { ok: true, as_of: 1_773_394_200, items: stories(5, 10), coverage: 10, freshness: 'fresh', lookback_hours: 24 };

beforeEach(() => {
  resetPageThumbnailsForTest();
  gather = () => WIRE;
  host = resetApp({ phase: 'shell', selection: 'news', conn: 'connected', coreState: 'ready' });
  host.handle('core_request', (args) => {
    if (args['operation'] === 'news.gather') return [200, gather(args['body'] as Record<string, unknown>)];
    if (args['operation'] === 'news.state') return [200, { ok: true, feeds: [] }];
    return [200, {}];
  });
});

async function flush(turns = 8) {
  await act(async () => {
    for (let turn = 0; turn < turns; turn++) await settle();
  });
}

async function show() {
  const view = renderApp(<NewsSurface shown />);
  await flush();
  return view;
}

const gathers = () => host.callsOf('core_request').filter((c) => c.args['operation'] === 'news.gather').map((c) => c.args['body'] as Record<string, unknown>);

describe('the news surface', () => {
  it('is one main landmark with one heading, gathers silently and shows the stories as text', async () => {
    gather = () => ({ ...WIRE, items: [{ ...STORY, title: '<b>Rates</b> steady', summary: '<i>held</i>' }] });
    await show();
    expect(screen.getAllByRole('main')).toHaveLength(1);
    expect(screen.getAllByRole('heading', { level: 1 }).map((h) => h.textContent)).toEqual(['News']);
    expect(gathers()).toEqual([{ market: 'india', silent: true, lookback_hours: 24, topics: [], max_items: 25 }]);
    expect(screen.getByText('<b>Rates</b> steady')).toBeTruthy();
    expect(document.querySelector('.news-card b')).toBeNull();
    expect(screen.getByText('News informs research. It never places, sizes, or alters a trade.')).toBeTruthy();
  });

  it('reads a stored market outside the list as India', async () => {
    appStore.setState({ newsMarket: 'europe' as NewsMarket });
    await show();
    expect(screen.getByRole('button', { name: 'India', pressed: true })).toBeTruthy();
    expect(gathers()[0]?.['market']).toBe('india');
  });

  it('draws freshness bars no thinner than 12 %', async () => {
    await show();
    fireEvent.click(screen.getByRole('button', { name: /Source health and coverage/ }));
    const rows = Array.from(document.querySelectorAll('.news-freshness li'));
    const widths = Object.fromEntries(rows.map((row) => [row.querySelector('.news-freshness-label')?.textContent, (row.querySelector('.news-bar') as HTMLElement).style.width]));
    expect(widths).toEqual({ '5 fresh': '50%', '5 recent': '50%', '0 stale': '12%', '0 unknown': '12%' });
  });

  it('opens a story with its normalised address and leaves one without an address disabled', async () => {
    gather = () => ({
      ...WIRE,
      items: [{ ...STORY, title: 'Upgraded', url: 'http://news.example.com/up' }, { ...STORY, title: 'Bad', url: 'javascript:alert(1)' }, { ...STORY, title: 'Nowhere', url: '' }],
    });
    await show();
    expect((screen.getByRole('button', { name: /Nowhere/ }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: /Upgraded/ }));
    expect(host.callsOf('open_external').map((c) => c.args)).toEqual([{ url: 'https://news.example.com/up' }]);
    expect((screen.getByRole('button', { name: /Bad/ }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('starts no second gather for a tick while one runs, and keeps the wire after a failed manual gather', async () => {
    await show();
    let release: (answer: unknown) => void = () => undefined;
    gather = () => new Promise((resolve) => (release = resolve));
    fireEvent.click(screen.getByRole('button', { name: 'Update' }));
    act(() => appStore.getState().requestNewsUpdate());
    fireEvent.click(screen.getByRole('button', { name: /Update/ }));
    await flush();
    expect(gathers().map((body) => body['silent'])).toEqual([true, false]);
    await act(async () => release({ ok: false }));
    await flush();
    expect(screen.getByText('Saved stories')).toBeTruthy();
    expect(screen.getByText('Showing saved stories. The news refresh failed. Saved stories are still available.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Retry' })).toBeTruthy();
    expect(screen.getByText('Story 0')).toBeTruthy();
  });

  it('asks the host for thumbnails by https address, never with user info, and shows only PNG data', async () => {
    host.handle('news_thumbnail', (args) => (args['url'] === 'https://cdn.example/x.jpg' ? 'data:image/png;base64,iVBORw0KGgo=' : 'https://evil/x.png'));
    gather = () => ({
      ...WIRE,
      items: [
        { ...STORY, title: 'A', image_url: 'http://cdn.example/x.jpg' },
        { ...STORY, title: 'B', source: 'mint', image_url: 'https://u:p@cdn.example/y.jpg' },
        { ...STORY, title: 'C', image_url: 'https://cdn.example/evil.jpg' },
      ],
    });
    await show();
    expect(host.callsOf('news_thumbnail').map((c) => c.args['url'])).toEqual(['https://cdn.example/x.jpg', 'https://cdn.example/evil.jpg']);
    const images = Array.from(document.querySelectorAll('img.news-thumb'));
    expect(images.map((img) => [img.getAttribute('src'), img.getAttribute('alt')])).toEqual([['data:image/png;base64,iVBORw0KGgo=', '']]);
    expect(within(screen.getByRole('button', { name: /B/ })).getByText('M')).toBeTruthy();
  });

  it('asks for no thumbnail and shows no monogram with thumbnails off, and words the switch', async () => {
    appStore.setState({ newsThumbnails: false });
    gather = () => ({ ...WIRE, items: [{ ...STORY, title: 'A', image_url: 'https://cdn.example/x.jpg' }] });
    await show();
    expect(host.callsOf('news_thumbnail')).toEqual([]);
    expect(document.querySelector('.news-thumb')).toBeNull();
    const toggle = screen.getByRole('switch', { name: 'Article thumbnails' });
    expect(toggle.getAttribute('title')).toBe('Thumbnails off — click to enable image loading.');
    fireEvent.click(toggle);
    await flush();
    expect(appStore.getState().newsThumbnails).toBe(true);
    expect(toggle.getAttribute('title')).toBe("Thumbnails on — loading an image reveals your IP to that publisher's CDN. Click to disable.");
    expect(host.callsOf('news_thumbnail').map((c) => c.args['url'])).toEqual(['https://cdn.example/x.jpg']);
  });

  it('shows the empty state of a stale wire without stories and no staleness banner', async () => {
    gather = () => ({ ok: true, as_of: 1_773_136_800, items: [], freshness: 'stale', lookback_hours: 24 });
    await show();
    expect(screen.getByText('No stories in the last 24h for this market.')).toBeTruthy();
    expect(screen.queryByText(/Best available data is/)).toBeNull();
    expect(screen.getByRole('button', { name: 'Check again' })).toBeTruthy();
  });

  it.each([
    ['connecting', { conn: 'connecting', coreState: 'starting' }, 'Starting the core…', null],
    ['exhausted', { conn: 'disconnected', coreState: 'restart-exhausted' }, 'The core gave up restarting', 'Restart Core'],
    ['offline', { conn: 'disconnected', coreState: 'stopped' }, 'Core not connected', 'Restart Core'],
  ] as const)('without a wire: %s', async (_name, fields, title, action) => {
    appStore.setState(fields);
    await show();
    expect(screen.getByText(title)).toBeTruthy();
    if (action) expect(screen.getByRole('button', { name: action })).toBeTruthy();
    expect(gathers()).toEqual([]);
  });

  it('switches markets with the arrow keys', async () => {
    await show();
    const india = screen.getByRole('button', { name: 'India' });
    india.focus();
    fireEvent.keyDown(india, { key: 'ArrowRight' });
    await flush();
    expect(appStore.getState().newsMarket).toBe('macro');
    expect(document.activeElement?.textContent).toContain('Macro');
    expect(gathers().map((body) => body['market'])).toEqual(['india', 'macro']);
  });
});
