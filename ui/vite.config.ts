import fs from 'node:fs';
import path from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';

const modules = path.resolve(import.meta.dirname, 'node_modules');

/** The licence texts of the embedded fonts and icons, shipped under /licenses/. */
function licenses(): Plugin {
  const files: Record<string, string> = {
    'licenses/OFL-BricolageGrotesque.txt': '@fontsource/bricolage-grotesque/LICENSE',
    'licenses/OFL-JetBrainsMono.txt': '@fontsource/jetbrains-mono/LICENSE',
    'licenses/ISC-Lucide.txt': 'lucide-static/LICENSE',
  };
  return {
    name: 'corvane-licenses',
    apply: 'build',
    generateBundle() {
      for (const [fileName, source] of Object.entries(files)) {
        this.emitFile({ type: 'asset', fileName, source: fs.readFileSync(path.join(modules, source)) });
      }
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), licenses()],
  resolve: {
    alias: [{ find: /^@fontsource\/(.*)$/, replacement: `${modules}/@fontsource/$1` }],
  },
  build: {
    // The desktop web view is Chromium 102.
    target: 'chrome102',
    // A font inlined as a data: address would break font-src 'self'.
    assetsInlineLimit: 0,
    sourcemap: false,
    outDir: 'dist',
    emptyOutDir: true,
  },
});
