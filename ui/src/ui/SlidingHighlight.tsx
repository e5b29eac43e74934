import { useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { useReducedMotion } from './motion';

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * A highlight that follows the element whose pill key equals the value,
 * re-measured on resize and content changes. It moves without a transition
 * the first time and under reduced motion, and stays invisible until measured.
 */
export function SlidingHighlight({ container, value }: { container: RefObject<HTMLElement | null>; value: string }) {
  const reduced = useReducedMotion();
  const [box, setBox] = useState<Box | null>(null);
  const measuredOnce = useRef(false);
  const [animate, setAnimate] = useState(false);

  useLayoutEffect(() => {
    const host = container.current;
    if (!host) return undefined;
    const measure = () => {
      const target = [...host.querySelectorAll<HTMLElement>('[data-pill-key]')].find((el) => el.dataset['pillKey'] === value);
      if (!target) return;
      setBox({ left: target.offsetLeft, top: target.offsetTop, width: target.offsetWidth, height: target.offsetHeight });
      setAnimate(measuredOnce.current);
      measuredOnce.current = true;
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(host);
    const mutations = new MutationObserver(measure);
    mutations.observe(host, { childList: true, subtree: true, characterData: true });
    return () => {
      observer.disconnect();
      mutations.disconnect();
    };
  }, [container, value]);

  return (
    <span
      className="sliding-highlight"
      aria-hidden="true"
      style={{
        visibility: box ? 'visible' : 'hidden',
        transform: box ? `translate(${box.left}px, ${box.top}px)` : undefined,
        width: box?.width,
        height: box?.height,
        transition: animate && !reduced ? undefined : 'none',
      }}
    />
  );
}
