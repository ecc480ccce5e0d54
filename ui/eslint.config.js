// Lint for the UI: TypeScript's own rules where the type checker does not already cover them,
// the rules of hooks (a hook called conditionally or an effect missing a dependency is a real
// bug here), and no import cycles (the shell knows screens only through the registry).
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import { importX, createNodeResolver } from 'eslint-plugin-import-x';

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**', 'test-results/**', 'e2e/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks, 'import-x': importX },
    settings: {
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js', '.mjs', '.json'] })],
    },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      // The type checker already reports unused names in a stricter form, and `_` marks an intended gap.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
      // Module augmentation (`declare module … { interface ScreenIds { … } }`) is how screens add their ids.
      '@typescript-eslint/no-empty-object-type': ['error', { allowInterfaces: 'always' }],
      // Control characters are matched on purpose: they are what the unsafe-text rules strip.
      'no-control-regex': 'off',
    },
  },
  {
    // The shared layers may not reach up into the app or a feature.
    files: ['foundation/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        { patterns: [{ group: ['**/operations/**', '**/records/**', '**/app/screens*'], message: 'foundation imports no screen; register it in ui/app/screens.ts' }] },
      ],
    },
  },
);
