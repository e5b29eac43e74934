/** One drawing element of an icon: an SVG tag and its attributes, on a 24 × 24 grid. */
export type IconElement = readonly [tag: string, attributes: Readonly<Record<string, string>>];
export type IconShape = readonly IconElement[];
