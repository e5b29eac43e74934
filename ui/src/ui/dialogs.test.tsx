import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { announce, createLiveRegion, removeLiveRegion } from './announce';
import { isDialogOpen, openDialog } from './dialog-stack';
import { SheetDialog } from './SheetDialog';

function page() {
  document.body.innerText = '';
  const app = document.createElement('div');
  app.id = 'app';
  const button = document.createElement('button');
  button.textContent = 'opener';
  app.append(button);
  const first = document.createElement('div');
  const second = document.createElement('div');
  const alreadyInert = document.createElement('div');
  alreadyInert.setAttribute('inert', '');
  document.body.append(app, first, second, alreadyInert);
  return { app, button, first, second, alreadyInert };
}

afterEach(() => removeLiveRegion());

describe('dialog stack', () => {
  it('counts inert marks so closing the upper dialog keeps the lower one’s', () => {
    const { app, first, second, alreadyInert } = page();
    const live = createLiveRegion();
    const lower = openDialog(first, { onClose: () => undefined });
    expect([app.hasAttribute('inert'), second.hasAttribute('inert'), first.hasAttribute('inert')]).toEqual([true, true, false]);
    const upper = openDialog(second, { onClose: () => undefined });
    expect(first.hasAttribute('inert')).toBe(true);
    upper.release();
    expect([app.hasAttribute('inert'), first.hasAttribute('inert'), second.hasAttribute('inert')]).toEqual([true, false, true]);
    lower.release();
    expect([app.hasAttribute('inert'), second.hasAttribute('inert'), alreadyInert.hasAttribute('inert')]).toEqual([false, false, true]);
    expect(live.hasAttribute('inert')).toBe(false);
    expect(isDialogOpen()).toBe(false);
  });

  it('never makes the live region inert', () => {
    const { first } = page();
    const live = createLiveRegion();
    const handle = openDialog(first, { onClose: () => undefined });
    expect(live.hasAttribute('inert')).toBe(false);
    handle.release();
  });

  it.each([
    { name: 'Escape closes', init: { key: 'Escape' }, closes: true },
    { name: 'Escape while composing does nothing', init: { key: 'Escape', isComposing: true }, closes: false },
    { name: 'Escape with key code 229 right after composing does nothing', init: { key: 'Escape', keyCode: 229 }, closes: false, composedJustNow: true },
  ])('$name', ({ init, closes, composedJustNow }) => {
    // "Right after" is measured on the clock: a stopped one keeps it so on a loaded machine.
    vi.useFakeTimers();
    const { first } = page();
    const onClose = vi.fn();
    const handle = openDialog(first, { onClose });
    try {
      if (composedJustNow) window.dispatchEvent(new CompositionEvent('compositionend'));
      fireEvent.keyDown(document, init);
      expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
    } finally {
      handle.release();
      vi.useRealTimers();
    }
  });

  it('gives the focus back to the element that had it', () => {
    const { button, first } = page();
    button.focus();
    const handle = openDialog(first, { onClose: () => undefined });
    expect(document.activeElement).toBe(first);
    handle.release();
    expect(document.activeElement).toBe(button);
  });

  it('a press outside closes the dialog and is swallowed', () => {
    const { button, first } = page();
    const onClose = vi.fn();
    const handle = openDialog(first, { onClose });
    fireEvent.pointerDown(button);
    expect(onClose).toHaveBeenCalledTimes(1);
    handle.release();
  });
});

describe('sheet dialog', () => {
  function Harness() {
    const [open, setOpen] = useState(true);
    return (
      <SheetDialog open={open} onClose={() => setOpen(false)} title="Rename chat">
        <button type="button">Save</button>
      </SheetDialog>
    );
  }

  it('is a labelled modal dialog that closes on Escape', () => {
    vi.useFakeTimers();
    render(<Harness />);
    expect(screen.getByRole('dialog', { name: 'Rename chat' })).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    act(() => {
      vi.advanceTimersByTime(200);
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    vi.useRealTimers();
  });
});

describe('announcements', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('empties the region and sets the text 30 ms later, so a repeat is spoken again', () => {
    const region = createLiveRegion();
    announce('Saved');
    expect(region.textContent).toBe('');
    vi.advanceTimersByTime(30);
    expect(region.textContent).toBe('Saved');
    announce('Saved');
    expect(region.textContent).toBe('');
    vi.advanceTimersByTime(30);
    expect(region.textContent).toBe('Saved');
  });

  it('drops announcements made before the region exists', () => {
    removeLiveRegion();
    expect(() => announce('early')).not.toThrow();
  });
});
