// A measured width (the ledger's for its density, a chart's for its geometry); the initial value until first measured.
import { useLayoutEffect, useRef, useState } from 'react';

export function useLedgerWidth<T extends HTMLElement>(initial = 1000) {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState(initial);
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
