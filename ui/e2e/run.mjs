// Runs the browser tests against the built UI (npm run build first).
import { existsSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
if (!existsSync(`${here}../dist/index.html`)) {
  console.error('e2e: ui/dist is missing; run "npm run build" first');
  process.exit(1);
}
const files = ['ui.test.mjs', 'services.test.mjs', 'amounts.test.mjs', 'quotes.test.mjs', 'stock.test.mjs', 'records.test.mjs', 'a11y.test.mjs'].map((f) => `${here}${f}`);
const result = spawnSync(process.execPath, ['--test', '--test-concurrency=1', ...files], { stdio: 'inherit' });
process.exit(result.status ?? 1);
