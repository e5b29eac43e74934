import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHostBridge } from '../../tests/support/fake-host';
import { MarkdownText } from './MarkdownText';

const HOSTILE = [
  '<img src=x onerror=alert(1)> [js](javascript:alert(1)) [lan](http://192.168.1.1/) [ok](http://example.com/a) ![p](https://example.com/p.png)',
  '',
  '|a|b|',
  '|-:|:-|',
  '|+2.5%|x|',
  '',
  '```sh',
  'rm -rf <b>/</b>',
  '```',
].join('\n');

let host: FakeHostBridge;
beforeEach(() => {
  host = new FakeHostBridge().install();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('MarkdownText', () => {
  it('renders hostile text as text, with links only to public https addresses', () => {
    const { container } = render(<MarkdownText source={HOSTILE} />);
    expect(container.querySelector('img, script, iframe, b')).toBeNull();
    expect(container.textContent).toContain('<img src=x onerror=alert(1)>');
    expect(container.textContent).toContain('rm -rf <b>/</b>');
    expect(container.textContent).not.toContain('javascript:');
    expect(container.textContent).not.toContain('192.168.1.1');
    const links = screen.getAllByRole('link');
    expect(links.map((a) => [a.textContent, a.getAttribute('title')])).toEqual([
      ['ok', 'https://example.com/a'],
      ['https://example.com/p.png', 'https://example.com/p.png'],
    ]);
    for (const a of links) expect(a.hasAttribute('href')).toBe(false);
    expect(container.textContent).toContain('p (image source: https://example.com/p.png)');
    expect(screen.getByText('+2.5%').className).toContain('md-gain');
    expect(screen.getByRole('table', { name: 'Table, 1 rows' })).toBeTruthy();
    expect(screen.getByRole('figure', { name: 'sh block' }).textContent).toContain('SH');
  });

  it('opens a link through the host on click and Enter, never on middle-click', async () => {
    render(<MarkdownText source="[ok](http://example.com/a)" />);
    const link = screen.getByRole('link', { name: 'ok' });
    fireEvent.click(link, { button: 1 });
    fireEvent(link, new MouseEvent('auxclick', { bubbles: true, button: 1 }));
    expect(host.callsOf('open_external')).toHaveLength(0);
    fireEvent.click(link);
    fireEvent.keyDown(link, { key: 'Enter' });
    await act(async () => undefined);
    expect(host.callsOf('open_external').map((c) => c.args)).toEqual([{ url: 'https://example.com/a' }, { url: 'https://example.com/a' }]);
  });

  it('shows "Copied" after a code block is copied, for two seconds', async () => {
    host.handle('clipboard_write', () => {
      throw 'clipboard_write is not available in this build.';
    });
    const writes: string[] = [];
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async (t: string) => void writes.push(t) } });
    vi.useFakeTimers();
    render(<MarkdownText source={'```\nx = 1\n```'} />);
    const button = screen.getByRole('button', { name: 'Copy' });
    await act(async () => {
      fireEvent.click(button);
    });
    expect(writes).toEqual(['x = 1']);
    expect(button.textContent).toBe('Copied');
    await act(async () => {
      vi.advanceTimersByTime(2000);
    });
    expect(button.textContent).toBe('Copy');
  });

  it('leaves the button unchanged when the copy fails', async () => {
    host.handle('clipboard_write', () => {
      throw 'clipboard_write is not available in this build.';
    });
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: undefined });
    render(<MarkdownText source={'```\nx\n```'} />);
    const button = screen.getByRole('button', { name: 'Copy' });
    await act(async () => {
      fireEvent.click(button);
    });
    expect(button.textContent).toBe('Copy');
  });
});
