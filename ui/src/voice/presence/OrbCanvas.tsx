import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { drawOrb, type OrbColour, type OrbModel } from './orb-model';

// The orb: animation, not data. Its backing store follows the pixel ratio,
// and it is drawn again on every change of its model and of the colour scheme.

function useColourScheme(): number {
  const [changes, setChanges] = useState(0);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return undefined;
    const query = window.matchMedia('(prefers-color-scheme: dark)');
    const onChange = () => setChanges((n) => n + 1);
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, []);
  return changes;
}

export function OrbCanvas({ model, size }: { model: OrbModel; size: number }) {
  const ref = useRef<HTMLCanvasElement>(null);
  const scheme = useColourScheme();
  useLayoutEffect(() => {
    const canvas = ref.current;
    if (!canvas) return;
    const dpr = window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
    const backing = Math.round(size * dpr);
    if (canvas.width !== backing) canvas.width = backing;
    if (canvas.height !== backing) canvas.height = backing;
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    const styles = getComputedStyle(canvas);
    const colour = (token: OrbColour) => styles.getPropertyValue(token).trim() || '#7f8aa3';
    drawOrb(ctx, model, size, dpr, colour);
  }, [model, size, scheme]);
  return <canvas ref={ref} className="voice-orb-canvas" style={{ width: size, height: size }} aria-hidden="true" />;
}
