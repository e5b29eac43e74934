// Half-even rounding on the exact decimal value of a double. The web view's
// Intl has no rounding mode (an unknown option is ignored silently), so the
// rounding is done here and Intl only groups digits that are already final.

function exactDigits(value: number): { whole: string; fraction: string } {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, value);
  const bits = view.getBigUint64(0);
  const biasedExponent = Number((bits >> 52n) & 0x7ffn);
  const mantissaBits = bits & ((1n << 52n) - 1n);
  const mantissa = biasedExponent === 0 ? mantissaBits : mantissaBits | (1n << 52n);
  const exponent = biasedExponent === 0 ? -1074 : biasedExponent - 1075;
  if (exponent >= 0) return { whole: (mantissa << BigInt(exponent)).toString(), fraction: '' };
  const places = -exponent;
  const digits = (mantissa * 5n ** BigInt(places)).toString().padStart(places + 1, '0');
  return { whole: digits.slice(0, digits.length - places), fraction: digits.slice(digits.length - places) };
}

/**
 * The absolute value rounded half to even at `decimals` places, as digits
 * ("0.12"). The caller adds the sign. 0.125 → "0.12", 0.375 → "0.38", and
 * 1.005 (stored just below the half) → "1.00".
 */
export function halfEvenDigits(value: number, decimals: number): string {
  const { whole, fraction } = exactDigits(Math.abs(value));
  const padded = fraction.padEnd(decimals, '0');
  const kept = padded.slice(0, decimals);
  const rest = padded.slice(decimals);
  const lastKept = Number((whole + kept).slice(-1));
  const exactHalf = rest[0] === '5' && /^0*$/.test(rest.slice(1));
  const roundUp = exactHalf ? lastKept % 2 === 1 : rest[0] !== undefined && rest[0] >= '5';
  let scaled = BigInt(whole + kept);
  if (roundUp) scaled += 1n;
  const text = scaled.toString().padStart(decimals + 1, '0');
  return decimals === 0 ? text : `${text.slice(0, text.length - decimals)}.${text.slice(text.length - decimals)}`;
}

/** Half-even rounding as a number, for values that are formatted further. */
export function halfEven(value: number, decimals: number): number {
  const rounded = Number(halfEvenDigits(value, decimals));
  return value < 0 ? -rounded : rounded;
}
