// The ledger's measured width, for its density; 1000 until first measured.
import { useLayoutEffect, useRef, useState } from 'react';

export function useLedgerWidth<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState(1000);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver((entries) => {
      const measured = entries[0]?.contentRect.width;
      if (typeof measured === 'number' && measured > 0) setWidth(measured);
    });
    observer.observe(element);
    return () => observer.disconnect();
  });
  return [ref, width] as const;
}
