// The chip's headline: a changed headline slides the old one out.
import { useEffect, useRef, useState } from 'react';
import { useReducedMotion } from '../../ui/motion';

const SLIDE_MS = 220;

export function ChipHeadline({ id, text }: { id?: string; text: string }) {
  const reduced = useReducedMotion();
  const previous = useRef(text);
  const [leaving, setLeaving] = useState<string | null>(null);
  useEffect(() => {
    if (previous.current === text) return undefined;
    const old = previous.current;
    previous.current = text;
    if (reduced) return undefined;
    setLeaving(old);
    const timer = setTimeout(() => setLeaving(null), SLIDE_MS);
    return () => clearTimeout(timer);
  }, [text, reduced]);
  // The old headline is drawn from an attribute, not the page's text, so what
  // the chip shows and reads is only ever the current headline.
  return (
    <span className="chip-headline" data-leaving={leaving ?? undefined}>
      <span id={id} className="chip-headline-text">
        {text}
      </span>
    </span>
  );
}
