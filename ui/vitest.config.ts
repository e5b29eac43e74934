import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

// Two projects: pure modules run in Node; components run in jsdom, which
// records attributes such as `inert` but leaves their behaviour to Chromium.
// A feature folder keeps its tests beside its code: `*.test.ts` runs in Node,
// `*.test.tsx` and `*.dom.test.ts` in jsdom.
export default defineConfig({
  plugins: [react()],
  test: {
    // CI runs every test of the project at once; a loaded machine must not turn slowness into failures.
    testTimeout: 30_000,
    hookTimeout: 30_000,
    projects: [
      {
        extends: true,
        test: {
          name: 'node',
          environment: 'node',
          include: ['tests/unit/**/*.test.ts', 'src/**/*.test.ts'],
          exclude: ['src/**/*.dom.test.ts'],
          setupFiles: ['tests/setup/node.ts'],
        },
      },
      {
        extends: true,
        test: {
          name: 'jsdom',
          environment: 'jsdom',
          include: ['src/**/*.test.tsx', 'src/**/*.dom.test.ts'],
          setupFiles: ['tests/setup/dom.ts'],
        },
      },
    ],
  },
});
