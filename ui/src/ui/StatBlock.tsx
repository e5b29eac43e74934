import { direction, signGlyph } from '../format/numbers';
import { useReducedMotion } from './motion';
import { Sparkline } from './Sparkline';

/** The value with every digit on a reel of 0–9, so changes roll digit by digit. */
function RollingValue({ text }: { text: string }) {
  const reduced = useReducedMotion();
  if (reduced) return <span className="stat-value-text">{text}</span>;
  // A plain span may not carry a label: the text is read from a hidden copy and the reels stay silent.
  return (
    <span className="stat-value-text">
      <span className="visually-hidden">{text}</span>
      {[...text].map((ch, index) =>
        /\d/.test(ch) ? (
          <span key={index} className="reel" aria-hidden="true">
            <span className="reel-strip" style={{ transform: `translateY(-${Number(ch) * 10}%)` }}>
              {'0123456789'.split('').map((digit) => (
                <span key={digit}>{digit}</span>
              ))}
            </span>
          </span>
        ) : (
          <span key={index} aria-hidden="true">
            {ch}
          </span>
        ),
      )}
    </span>
  );
}

export interface StatBlockProps {
  label: string;
  value: string;
  delta?: { value: number; text: string };
  caption?: string;
  size?: 'hero' | 'compact';
  spark?: readonly number[];
}

export function StatBlock({ label, value, delta, caption, size = 'compact', spark }: StatBlockProps) {
  const dir = delta ? direction(delta.value) : 'flat';
  const spoken = !delta ? undefined : dir === 'long' ? `up ${delta.text}` : dir === 'short' ? `down ${delta.text}` : 'unchanged';
  const hero = size === 'hero';
  return (
    <div className={`stat-block stat-${size}`}>
      <span className="stat-label eyebrow">{label}</span>
      <span className="stat-value figure">
        <RollingValue text={value} />
      </span>
      {delta ? (
        <span className={`stat-delta pnl-${dir}`}>
          <span aria-hidden="true">
            {signGlyph(delta.value)}
            {delta.text}
          </span>
          <span className="visually-hidden">{spoken}</span>
        </span>
      ) : null}
      {spark && spark.length >= 2 ? (
        <Sparkline points={spark} width={hero ? 92 : 60} height={hero ? 26 : 18} sign={delta?.value ?? 0} />
      ) : null}
      {caption ? <span className="stat-caption">{caption}</span> : null}
    </div>
  );
}
