// One served copy of the built UI and one browser per test file. The copy keeps a file's run
// steady while other work rebuilds dist/.
import { cp, mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { launch } from './browser.mjs';
import { startServer } from './server.mjs';

const here = fileURLToPath(new URL('..', import.meta.url));
export const shots = `${here}test-results/`;
const dist = process.env.VELMORA_UI_DIST ?? `${here}dist`;

export function serveUi() {
  const ui = { server: undefined, browser: undefined };
  let snapshot;
  before(async () => {
    await mkdir(shots, { recursive: true });
    snapshot = await mkdtemp(join(tmpdir(), 'velmora-ui-dist-'));
    await cp(dist, snapshot, { recursive: true });
    ui.server = await startServer(snapshot);
    ui.browser = await launch();
  });
  after(async () => {
    await ui.browser?.close();
    await ui.server?.close();
    if (snapshot) await rm(snapshot, { recursive: true, force: true });
  });
  return ui;
}

// A fresh page signed in to the demo workshop, on the Services screen, collecting page errors.
export async function demoServicesPage(ui) {
  const page = await ui.browser.context.newPage();
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(ui.server.url);
  await page.getByLabel('Telefon').fill('532 000 11 01');
  await page.getByRole('button', { name: 'Giriş Yap' }).click();
  await page.getByText('Demo: kod 246813. SMS gönderilmez.').waitFor();
  await page.keyboard.type('246813');
  await page.getByText('Demo veri', { exact: true }).waitFor();
  await page.keyboard.press('Alt+4');
  return { page, errors };
}
