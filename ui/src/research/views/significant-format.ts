// Calculator answers as C's %g writes them: at most six significant digits,
// exponent form below 1e-4 or from 1e6 on, trailing zeros dropped.

const SIGNIFICANT = 6;

function trimZeros(text: string): string {
  return text.includes('.') ? text.replace(/\.?0+$/, '') : text;
}

export function formatSignificant(value: number): string {
  if (value === 0) return '0';
  if (!Number.isFinite(value)) return String(value);
  const [mantissa = '0', exponentText = '0'] = value.toExponential(SIGNIFICANT - 1).split('e');
  const exponent = Number(exponentText);
  if (exponent < -4 || exponent >= SIGNIFICANT) {
    const digits = String(Math.abs(exponent)).padStart(2, '0');
    return `${trimZeros(mantissa)}e${exponent < 0 ? '-' : '+'}${digits}`;
  }
  return trimZeros(value.toFixed(Math.max(0, SIGNIFICANT - 1 - exponent)));
}
