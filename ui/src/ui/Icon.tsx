import { createElement } from 'react';
import { LUCIDE_SHAPES } from '../generated/icon-shapes';
import { HAND_DRAWN_SHAPES } from './hand-drawn-icons';
import { SHORT_ICON_NAMES, SYMBOL_ICON_NAMES } from './icon-names';
import type { IconShape } from './icon-types';

export type IconWeight = 'regular' | 'medium' | 'semibold' | 'bold' | 'heavy' | 'black';

const STROKE_WIDTH: Readonly<Record<IconWeight, number>> = {
  regular: 1.75,
  medium: 2,
  semibold: 2.25,
  bold: 2.5,
  heavy: 2.75,
  black: 3,
};

/** The drawing of an icon by its name, short name or symbol name; undefined for an unknown name. */
export function resolveIcon(name: string): { name: string; shape: IconShape } | undefined {
  const canonical = SHORT_ICON_NAMES[name] ?? SYMBOL_ICON_NAMES[name] ?? name;
  const shape = LUCIDE_SHAPES[canonical] ?? HAND_DRAWN_SHAPES[canonical];
  return shape ? { name: canonical, shape } : undefined;
}

/** The drawn size in --px units: the requested size × 1.2, to three decimals. */
export const iconDrawnSize = (size: number): number => Math.round(size * 1.2 * 1000) / 1000;

export interface IconProps {
  name: string;
  size?: number;
  weight?: IconWeight;
  filled?: boolean;
  className?: string;
}

export function Icon({ name, size = 16, weight = 'regular', filled = false, className }: IconProps) {
  const resolved = resolveIcon(name);
  const drawn = `calc(${iconDrawnSize(size)} * var(--px))`;
  return (
    <svg
      className={className ? `icon ${className}` : 'icon'}
      data-icon={resolved?.name ?? ''}
      viewBox="0 0 24 24"
      // Sized by the style alone: Chromium 102 refuses calc() in the width and height attributes.
      style={{ width: drawn, height: drawn }}
      fill={filled ? 'currentColor' : 'none'}
      stroke="currentColor"
      strokeWidth={STROKE_WIDTH[weight]}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {resolved?.shape.map(([tag, attributes], index) => createElement(tag, { key: index, ...attributes }))}
    </svg>
  );
}
