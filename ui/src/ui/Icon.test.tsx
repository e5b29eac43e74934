import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Icon } from './Icon';

// Qt WebEngine 6.4 (Chromium 102) refuses calc() and var() in SVG presentation
// attributes and logs an error for each icon; the style alone may size it.
describe('icon sizing', () => {
  it.each([12, 13, 16, 28])('size %i is set by the style only, never by a calc() attribute', (size) => {
    const { container } = render(<Icon name="settings" size={size} />);
    const svg = container.querySelector('svg');
    expect(svg).not.toBeNull();
    const computedAttributes = [...(svg?.attributes ?? [])].filter((a) => a.name !== 'style' && /calc\(|var\(/.test(a.value));
    expect(computedAttributes.map((a) => `${a.name}=${a.value}`)).toEqual([]);
    expect(svg?.style.width).toBe(`calc(${Math.round(size * 1.2 * 1000) / 1000} * var(--px))`);
    expect(svg?.style.height).toBe(svg?.style.width);
  });
});
