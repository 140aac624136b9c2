import { defineConfig } from 'vitest/config';

// The built interface in Debian's Chromium; the tests build dist themselves when it is stale.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/e2e/browser/**/*.test.ts'],
    testTimeout: 60_000,
    hookTimeout: 180_000,
    fileParallelism: false,
    globalSetup: ['tests/e2e/browser/global-setup.ts'],
  },
});
