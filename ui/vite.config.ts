import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

// The page lives in assets/ but pulls code from the sibling feature folders; the program
// serves dist/ from its own scheme at "/", so relative asset paths keep the build portable.
export default defineConfig({
  root: `${here}assets`,
  base: './',
  publicDir: false,
  plugins: [react()],
  server: { fs: { allow: [here] } },
  build: {
    outDir: `${here}dist`,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    cssCodeSplit: true,
    target: 'es2022',
  },
  test: {
    root: here,
    include: ['app/**/*.test.ts?(x)', 'foundation/**/*.test.ts?(x)', 'operations/**/*.test.ts?(x)', 'records/**/*.test.ts?(x)', 'assets/**/*.test.ts', 'contract/**/*.test.ts'],
    environment: 'node',
    testTimeout: 30000,
  },
});
