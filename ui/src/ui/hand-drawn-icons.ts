import type { IconShape } from './icon-types';

/** The icons the icon set has no counterpart for, drawn for this interface on the same grid. */
export const HAND_DRAWN_SHAPES: Readonly<Record<string, IconShape>> = {
  'apple-logo': [
    [
      'path',
      {
        fill: 'currentColor',
        stroke: 'none',
        d: 'M16.4 12.6c0-2.3 1.9-3.4 2-3.5-1.1-1.6-2.8-1.8-3.4-1.8-1.4-.2-2.8.8-3.5.8s-1.8-.8-3-.8c-1.6 0-3 .9-3.8 2.3-1.6 2.8-.4 7 1.2 9.3.8 1.1 1.7 2.4 2.9 2.3 1.2 0 1.6-.7 3-.7s1.8.7 3 .7c1.3 0 2.1-1.1 2.8-2.3.9-1.3 1.3-2.6 1.3-2.6s-2.5-1-2.5-3.7zM14.2 5.8c.6-.8 1.1-1.8 1-2.8-.9 0-2 .6-2.6 1.4-.6.7-1.1 1.7-1 2.7 1 .1 2-.5 2.6-1.3z',
      },
    ],
  ],
  'google-logo': [
    ['path', { d: 'M20.5 12.2c0-.6-.1-1.2-.2-1.8H12v3.4h4.8a4.1 4.1 0 0 1-1.8 2.7' }],
    ['path', { d: 'M15 16.5a5.8 5.8 0 0 1-8.7-3' }],
    ['path', { d: 'M6.3 13.5a5.8 5.8 0 0 1 0-3' }],
    ['path', { d: 'M6.3 10.5A5.8 5.8 0 0 1 15.7 8' }],
  ],
  'square-lefthalf-filled': [
    ['rect', { x: '3', y: '3', width: '18', height: '18', rx: '2' }],
    ['path', { fill: 'currentColor', stroke: 'none', d: 'M5 3h7v18H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z' }],
  ],
  function: [
    ['path', { d: 'M15 4h-1.5A2.5 2.5 0 0 0 11 6.5v11A2.5 2.5 0 0 1 8.5 20H7' }],
    ['path', { d: 'M8 11h7' }],
  ],
};
