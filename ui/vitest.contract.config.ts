import { defineConfig } from 'vitest/config';

// The contract test against the built stand-in core: Node only, one file at a
// time, and never part of the unit run (it needs the C++ build).
export default defineConfig({
  test: {
    name: 'contract',
    environment: 'node',
    include: ['tests/contract/**/*.test.ts'],
    setupFiles: ['tests/setup/node.ts'],
    fileParallelism: false,
    sequence: { concurrent: false },
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
