import { defineConfig } from 'vitest/config';

// The build is embedded in the executable and served from its own scheme, so
// asset names stay stable and relative to the document.
export default defineConfig({
  base: './',
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
  },
  test: {
    // Most tests are plain logic; a file that needs a DOM says so in its
    // first line (@vitest-environment jsdom), since starting jsdom for every
    // file was most of the run's time.
    environment: 'node',
    globals: true,
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx', 'tools/**/*.test.ts'],
  },
});
