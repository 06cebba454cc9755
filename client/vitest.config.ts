import { defineConfig, mergeConfig } from 'vitest/config';
import viteConfig from './vite.config';

export default defineConfig((env) =>
  mergeConfig(
    viteConfig(env),
    defineConfig({
      test: {
        root: '.',
        environment: 'jsdom',
        globals: true,
        setupFiles: ['./test-setup.ts'],
        include: ['{core,jobs,operator,mechanic,desk}/**/*.test.{ts,tsx}'],
        restoreMocks: true,
      },
    }),
  ),
);
