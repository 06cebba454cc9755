import js from '@eslint/js';
import globals from 'globals';
import tseslint from 'typescript-eslint';
import { importBoundaries } from './eslint.boundaries.js';

export default tseslint.config(
  // The map test page's build script is a plain Node script outside the typed project.
  { ignores: ['dist/**', 'node_modules/**', 'test-results/**', 'playwright-report/**', 'jobs/map/e2e/*.mjs', 'jobs/map/chunkNames.mjs'] },
  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: {
      globals: { ...globals.browser },
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    rules: {
      // Unused arguments named with a leading underscore are deliberate (a screen that ignores its props).
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      // Event handlers hand promises to Preact, which ignores what they return; a floating promise
      // elsewhere is still an error (no-floating-promises stays on).
      '@typescript-eslint/no-misused-promises': ['error', { checksVoidReturn: { attributes: false } }],
    },
  },
  {
    // Node-side configuration files.
    files: ['*.config.{js,ts}', 'eslint.boundaries.js'],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    files: ['**/*.js'],
    ...tseslint.configs.disableTypeChecked,
  },
  {
    files: ['**/*.test.{ts,tsx}', 'e2e/**', 'test-setup.ts', 'core/api/testing.ts', 'core/desktop/fakeHost.ts'],
    rules: {
      // Tests build stand-ins of responses and hosts with deliberate casts and read loosely typed mocks.
      '@typescript-eslint/no-unsafe-assignment': 'off',
      '@typescript-eslint/no-unsafe-member-access': 'off',
      '@typescript-eslint/no-unsafe-argument': 'off',
      '@typescript-eslint/no-unsafe-call': 'off',
      '@typescript-eslint/no-unsafe-return': 'off',
      // Test callbacks that ignore a promise on purpose (a call left hanging to see what it sent).
      '@typescript-eslint/require-await': 'off',
      // Assertions name a stubbed method (`expect(host.notify).toHaveBeenCalled()`) without calling it.
      '@typescript-eslint/unbound-method': 'off',
      // Stub transports reject with the abort reason, as fetch does.
      '@typescript-eslint/prefer-promise-reject-errors': 'off',
    },
  },
  ...importBoundaries,
);
