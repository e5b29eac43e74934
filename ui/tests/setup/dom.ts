import '../../src/zod-setup';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// A waitFor here mostly waits for rendering and role queries, which are pure
// CPU work (the fake host answers at once): one getByRole over a whole screen
// costs a few hundred milliseconds in jsdom, so the library's 1 s budget runs
// out on a loaded CI machine. No test uses a waitFor's deadline as a check.
configure({ asyncUtilTimeout: 10_000 });

// jsdom has neither media queries nor resize observation.
if (!window.matchMedia) {
  window.matchMedia = (query: string) =>
    ({
      matches: false,
      media: query,
      onchange: null,
      addListener: () => undefined,
      removeListener: () => undefined,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
      dispatchEvent: () => false,
    }) as MediaQueryList;
}

class ResizeObserverStub {
  observe(): void {}
  unobserve(): void {}
  disconnect(): void {}
}
if (!('ResizeObserver' in window)) {
  (window as unknown as { ResizeObserver: typeof ResizeObserverStub }).ResizeObserver = ResizeObserverStub;
}

afterEach(() => {
  cleanup();
});
