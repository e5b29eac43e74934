import { useEffect, useState } from 'react';
import { useAppStore } from '../store/app-store';

/** The window's inner width over the zoom is below 760. */
export function useNarrowWindow(): boolean {
  const zoom = useAppStore((state) => state.zoom);
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return width / zoom < 760;
}
