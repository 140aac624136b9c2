// Lint: typescript-eslint's recommended rules, the React hooks rules, and the layer rule that
// keeps the folders of src/ importing in their allowed directions (eslint/layers.js).
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';
import layers from './eslint/layers.js';

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'public/', 'src/generated/', 'tests/e2e/browser/fixtures/**/dist/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx,js,mjs}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { paperlark: layers },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  {
    // React code; the end-to-end tests have helpers named use... that are not hooks.
    files: ['src/**/*.{ts,tsx}', 'build/**/*.{ts,tsx}', 'tests/unit/**/*.{ts,tsx}', 'tests/e2e/browser/fixtures/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'warn',
    },
  },
  {
    // Page scripts run in the browser under test and hand back what they find untyped.
    files: ['tests/e2e/**/*.{ts,mjs}'],
    rules: { '@typescript-eslint/no-explicit-any': 'off', 'no-useless-escape': 'off' },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    rules: { 'paperlark/layers': 'error' },
  },
);
