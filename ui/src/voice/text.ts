// Text limits count Unicode scalar values, and text sent to the host must be
// well formed: a cut never splits a surrogate pair and lone halves become U+FFFD.

const REPLACEMENT = '\uFFFD';

/** Replaces lone surrogates with U+FFFD (written by hand for older engines). */
export function wellFormed(text: string): string {
  let out = '';
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit >= 0xd800 && unit <= 0xdbff) {
      const next = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
      if (next >= 0xdc00 && next <= 0xdfff) {
        out += text.slice(i, i + 2);
        i += 1;
      } else {
        out += REPLACEMENT;
      }
    } else if (unit >= 0xdc00 && unit <= 0xdfff) {
      out += REPLACEMENT;
    } else {
      out += text.charAt(i);
    }
  }
  return out;
}

/** The number of scalar values (a lone surrogate counts as one). */
export function scalarLength(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    // The low half of a pair is not counted again.
    if (unit >= 0xdc00 && unit <= 0xdfff && i > 0) {
      const previous = text.charCodeAt(i - 1);
      if (previous >= 0xd800 && previous <= 0xdbff) continue;
    }
    count += 1;
  }
  return count;
}

/** Keeps at most `max` scalar values without splitting a surrogate pair. */
export function cutScalars(text: string, max: number): string {
  if (text.length <= max) return text;
  let count = 0;
  let end = 0;
  for (const scalar of text) {
    if (count === max) break;
    count += 1;
    end += scalar.length;
  }
  return text.slice(0, end);
}
