import js from '@eslint/js';
import compat from 'eslint-plugin-compat';
import globals from 'globals';
import tseslint from 'typescript-eslint';
import { importsDownward } from './tools/floors.mjs';

// Text from the core or the host is always rendered as text: every page
// script can call every granted host command, so HTML injection is banned.
const noHtmlInjection = [
  { selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']", message: 'Render text as text; no HTML injection.' },
  { selector: "MemberExpression[property.name='innerHTML']", message: 'Render text as text; no innerHTML.' },
  { selector: "MemberExpression[property.name='outerHTML']", message: 'Render text as text; no outerHTML.' },
  { selector: "CallExpression[callee.property.name='insertAdjacentHTML']", message: 'Render text as text; no insertAdjacentHTML.' },
  { selector: "CallExpression[callee.object.name='document'][callee.property.name=/^write(ln)?$/]", message: 'No document.write.' },
  { selector: "Property[key.name='dangerouslySetInnerHTML']", message: 'Render text as text; no HTML injection.' },
];

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'src/generated/', 'test-results/', 'placeholder/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}'],
    ignores: ['src/**/*.test.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { compat },
    settings: { lintAllEsApis: true, polyfills: [] },
    rules: {
      'compat/compat': 'error',
      'no-restricted-syntax': ['error', ...noHtmlInjection],
    },
  },
  {
    // The floors of src/ (tools/floors.mjs): tests beside the code keep them too.
    files: ['src/**/*.{ts,tsx}'],
    plugins: { floors: { rules: { 'imports-downward': importsDownward } } },
    rules: { 'floors/imports-downward': 'error' },
  },
  {
    // The audio worklet is plain script loaded outside the bundle.
    files: ['public/pcm-worklet.js'],
    languageOptions: { sourceType: 'script', globals: globals.audioWorklet },
  },
  {
    files: ['tests/**/*.{ts,tsx}', 'src/**/*.test.{ts,tsx}', 'e2e/**/*.{ts,mjs}', 'tools/**/*.mjs', '*.config.{js,ts}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
    rules: { 'no-restricted-syntax': ['error', ...noHtmlInjection] },
  },
  {
    // A test's promise that nobody awaits checks nothing: an unawaited `expect(...).resolves`,
    // `waitFor` or `findBy` passes whatever the code under test does.
    files: ['tests/**/*.{ts,tsx}', 'src/**/*.test.{ts,tsx}'],
    languageOptions: { parserOptions: { project: './tsconfig.test.json', tsconfigRootDir: import.meta.dirname } },
    rules: {
      '@typescript-eslint/no-floating-promises': 'error',
      '@typescript-eslint/no-misused-promises': 'error',
      '@typescript-eslint/await-thenable': 'error',
    },
  },
);
