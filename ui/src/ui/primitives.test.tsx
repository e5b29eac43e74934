import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ICON_NAMES } from '../generated/icon-shapes';
import { Button } from './Button';
import { Icon, iconDrawnSize, resolveIcon } from './Icon';
import { SHORT_ICON_NAMES, SYMBOL_ICON_NAMES } from './icon-names';
import { auditOutcome } from './outcomes';
import { placePopover } from './Popover';
import { SegmentedControl } from './SegmentedControl';
import { railAnnouncement, shortStageName } from './StageRail';
import { StatBlock } from './StatBlock';
import { sparklineGeometry } from './Sparkline';

describe('icons', () => {
  it('has all 121 names drawn', () => {
    expect(ICON_NAMES).toHaveLength(121);
    for (const name of ICON_NAMES) expect(resolveIcon(name)?.shape.length, name).toBeGreaterThan(0);
  });

  it('lands every short and symbol name on one of the icons', () => {
    expect(Object.keys(SHORT_ICON_NAMES)).toHaveLength(29);
    expect(Object.keys(SYMBOL_ICON_NAMES)).toHaveLength(147);
    for (const target of [...Object.values(SHORT_ICON_NAMES), ...Object.values(SYMBOL_ICON_NAMES)]) {
      expect(ICON_NAMES).toContain(target);
    }
  });

  it.each([
    ['gearshape', 'settings'],
    ['magnifyingglass', 'search'],
    ['xmark', 'x'],
    ['checkmark.square.fill', 'square-check'],
    ['square.lefthalf.filled', 'square-lefthalf-filled'],
    ['square.stack.3d.up.slash', 'layers'],
    ['arrow.down.app', 'download'],
    ['exclamationmark.arrow.circlepath', 'refresh-ccw-dot'],
    ['trash', 'trash-2'],
  ])('%s draws %s', (name, icon) => {
    expect(resolveIcon(name)?.name).toBe(icon);
  });

  it('draws nothing for an unknown name, and scales by 1.2', () => {
    const { container } = render(<Icon name="no-such-icon" />);
    expect(container.querySelector('svg')?.childElementCount).toBe(0);
    expect(container.querySelector('svg')?.getAttribute('aria-hidden')).toBe('true');
    expect(iconDrawnSize(13)).toBe(15.6);
  });

  it('is sized by its style only: the desktop web view refuses calc() in SVG width and height attributes', () => {
    const { container } = render(<Icon name="check" size={13} />);
    const svg = container.querySelector('svg') as SVGSVGElement;
    expect([svg.getAttribute('width'), svg.getAttribute('height')]).toEqual([null, null]);
    expect(svg.style.width).toBe('calc(15.6 * var(--px))');
  });
});

describe('building blocks', () => {
  it('a busy button is unavailable yet focusable, and shows a spinner instead of its icon', () => {
    render(
      <Button icon="send" busy>
        Send
      </Button>,
    );
    const button = screen.getByRole('button', { name: /Send/ });
    expect([button.hasAttribute('disabled'), button.getAttribute('aria-disabled')]).toEqual([false, 'true']);
    expect(screen.getByRole('status', { name: 'Working' })).toBeTruthy();
  });

  it('a segmented control keeps only the selected tab in the tab order and wraps with the arrows', () => {
    function Harness() {
      const [value, setValue] = useState<'a' | 'b' | 'c'>('a');
      return (
        <SegmentedControl
          label="Screen"
          value={value}
          onChange={setValue}
          options={[
            { value: 'a', label: 'A' },
            { value: 'b', label: 'B' },
            { value: 'c', label: 'C' },
          ]}
        />
      );
    }
    render(<Harness />);
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => t.tabIndex)).toEqual([0, -1, -1]);
    fireEvent.keyDown(tabs[0] as HTMLElement, { key: 'ArrowLeft' });
    expect(screen.getByRole('tab', { selected: true }).textContent).toBe('C');
    expect(document.activeElement?.textContent).toBe('C');
    fireEvent.keyDown(screen.getByRole('tab', { selected: true }), { key: 'ArrowRight' });
    expect(screen.getByRole('tab', { selected: true }).textContent).toBe('A');
  });

  it.each([
    [2.5, 'up 2.5%'],
    [-1, 'down 1%'],
    [0, 'unchanged'],
  ])('a stat delta of %d is announced as %s', (value, spoken) => {
    const { container } = render(<StatBlock label="Day" value="₹1,200" delta={{ value, text: `${Math.abs(value)}%` }} />);
    // Read aloud from hidden text; the glyph and the rolling digits are silent.
    expect(screen.getByText(spoken).className).toBe('visually-hidden');
    expect(screen.getByText('₹1,200').className).toBe('visually-hidden');
    expect(container.querySelectorAll('[aria-label]')).toHaveLength(0);
  });

  it('announces the stage rail', () => {
    const stages = [
      { stage_key: 'mandate', name: 'Stage 1 · Mandate', status: 'complete' },
      { stage_key: 'moat', name: 'Stage 3 · Moat & edge', status: 'partial' },
      { stage_key: 'valuation', name: 'Valuation', status: 'pending' },
    ];
    expect(railAnnouncement(stages, 'stages', true, 'moat')).toBe('1 of 3 stages complete, 1 filed with gaps, running at Moat');
    expect(shortStageName('A · B · Management & governance ')).toBe('Management');
  });

  it.each([
    ['PASSED', 'supported'],
    ['clean', 'supported'],
    ['passed with notes', 'bounded'],
    ['Failed', 'exception'],
    ['other', 'neutral'],
  ] as const)('audit status %s is %s', (status, outcome) => {
    expect(auditOutcome(status)).toBe(outcome);
  });

  it('places a popover against its anchor, 16 px from the window edges', () => {
    const anchor = { left: 1200, top: 10, right: 1300, bottom: 40 };
    expect(placePopover(anchor, { width: 300, height: 200 }, { width: 1320, height: 840 }, 'below-end')).toMatchObject({ left: 1000, top: 46 });
    expect(placePopover({ left: 1250, top: 10, right: 1300, bottom: 40 }, { width: 300, height: 200 }, { width: 1320, height: 840 }, 'below-start')).toMatchObject({ left: 1004 });
    expect(placePopover({ left: 20, top: 100, right: 60, bottom: 130 }, { width: 200, height: 80 }, { width: 1320, height: 840 }, 'above-start')).toMatchObject({ left: 20, top: 16 });
  });

  it('draws a flat series in the middle and covers the baseline', () => {
    const flat = sparklineGeometry([5, 5, 5], 64, 20, undefined, false);
    expect(flat.line).toBe('M0.70 10.00 L32.00 10.00 L63.30 10.00');
    const withBaseline = sparklineGeometry([10, 20], 64, 20, 0, false);
    expect(withBaseline.baselineY).toBeCloseTo(19.3);
  });

  it('copies through the host when the web view’s clipboard refuses', async () => {
    const { copyText } = await import('./copy-text');
    const invoke = vi.fn(async () => 'null');
    window.__corvaneHost = { invoke, setEventSink: () => undefined };
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.reject(new Error('denied')) }, configurable: true });
    await copyText('hello');
    expect(invoke).toHaveBeenCalledWith('clipboard_write', JSON.stringify({ text: 'hello' }));
  });
});
