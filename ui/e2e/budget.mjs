// UI budget: the gzip size of the script the page loads first, and the time from page start
// to the painted sign-in screen, against a blank page served and measured in the same run.
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './browser.mjs';
import { startServer } from './server.mjs';

const RUNS = Number(process.env.UI_BUDGET_RUNS ?? 15);
const SCRIPT_LIMIT_KB = 180;
const dist = process.env.UI_BUDGET_DIST ? `${process.env.UI_BUDGET_DIST.replace(/\/$/, '')}/` : fileURLToPath(new URL('../dist/', import.meta.url));

const html = readFileSync(`${dist}index.html`, 'utf8');
const entry = /<script[^>]*src="\.\/([^"]+)"/.exec(html)?.[1];
if (!entry) throw new Error('no entry script in dist/index.html');
const gzipKb = gzipSync(readFileSync(`${dist}${entry}`), { level: 9 }).length / 1024;

// The baseline is a static page carrying the same heading, served by the same server.
const root = mkdtempSync(join(tmpdir(), 'velmora-budget-'));
writeFileSync(join(root, 'index.html'), '<!doctype html><html lang="tr"><body><h1>Velmora\'ya giriş yapın</h1></body></html>');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function measure(context, url) {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const page = await context.newPage();
    await page.goto(url, { waitUntil: 'commit' });
    await page.getByRole('heading', { name: "Velmora'ya giriş yapın" }).waitFor();
    // The next animation frame after the heading exists is when it reaches the screen.
    times.push(await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(performance.now())))));
    await page.close();
  }
  return median(times);
}

const app = await startServer(dist.replace(/\/$/, ''));
const blank = await startServer(root);
const browser = await launch();
try {
  await measure(browser.context, blank.url); // warm the browser once before counting
  const blankMs = await measure(browser.context, blank.url);
  const uiMs = await measure(browser.context, app.url);
  console.log(`initial script: ${entry} ${gzipKb.toFixed(1)} KB gzip (budget ${SCRIPT_LIMIT_KB} KB, ${((gzipKb / SCRIPT_LIMIT_KB) * 100).toFixed(0)}% used)`);
  console.log(`sign-in painted: ${uiMs.toFixed(1)} ms; blank page: ${blankMs.toFixed(1)} ms; ratio ${(uiMs / blankMs).toFixed(2)}x (median of ${RUNS})`);
  console.log(`FIGURE\tinitial script (gzip)\t${gzipKb.toFixed(1)} KB\t<= ${SCRIPT_LIMIT_KB} KB\t${gzipKb <= SCRIPT_LIMIT_KB ? 'met' : 'not met'}`);
  console.log(`FIGURE\tsign-in painted over a blank page\t${(uiMs / blankMs).toFixed(2)}x\t-\t-`);
} finally {
  await browser.close();
  await app.close();
  await blank.close();
  rmSync(root, { recursive: true, force: true });
}
