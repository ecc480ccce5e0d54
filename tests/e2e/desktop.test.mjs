// Drives the real program through WebKitWebDriver: the window, its content policy, the command
// bridge and the single instance. Needs a display and a D-Bus session (scripts/headless).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { startProgram } from './session.mjs';

const binary = process.env.VELMORA_BINARY;
if (!binary) throw new Error('VELMORA_BINARY must name the program to test');

const TITLE = 'Velmora — Kavento';
const ONE_PIXEL_PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

// Top-level X windows carrying the main window's title; the program's own leader window has none.
function mainWindowIds() {
  const tree = execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' });
  return tree
    .split('\n')
    .filter((line) => line.includes(`"${TITLE}"`))
    .map((line) => line.trim().split(/\s+/)[0]);
}

function isViewable(id) {
  return execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' }).includes('IsViewable');
}

function runSecondCopy() {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, [], { stdio: 'ignore' });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error('the second copy did not end'));
    }, 15000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

let browser;
let stop;

before(async () => {
  ({ browser, stop } = await startProgram(binary));
  await browser.setTimeout({ script: 10000 });
});

after(async () => {
  if (stop) await stop();
});

// Runs `body` in the page as an async function and returns what it resolves with.
function inPage(body, ...args) {
  return browser.executeAsync(
    new Function(
      '...a',
      `const done = a.pop(); (async (...args) => { ${body} })(...a).then(done, (e) => done({ thrown: String(e) }));`,
    ),
    ...args,
  );
}

describe('the window', () => {
  test('opens once at 1360 × 840 titled for the product', async () => {
    const rect = await browser.getWindowRect();
    assert.equal(rect.width, 1360);
    assert.equal(rect.height, 840);
    assert.equal(mainWindowIds().length, 1);
    assert.deepEqual(await browser.getWindowHandles(), [await browser.getWindowHandle()]);
  });

  test('will not shrink below 1280 × 720', async () => {
    await browser.setWindowRect(null, null, 800, 500);
    const rect = await browser.getWindowRect();
    assert.ok(rect.width >= 1280 && rect.height >= 720, `shrank to ${rect.width}×${rect.height}`);
    await browser.setWindowRect(null, null, 1360, 840);
  });

  test('a second launch ends at once and shows the first window again', async () => {
    const [id] = mainWindowIds();
    execFileSync('xdotool', ['windowunmap', '--sync', id]);
    assert.equal(isViewable(id), false);
    assert.equal(await runSecondCopy(), 0);
    await browser.waitUntil(async () => isViewable(id), { timeout: 5000 });
    assert.deepEqual(mainWindowIds(), [id]);
    assert.equal((await browser.getWindowHandles()).length, 1);
  });
});

describe('the content policy', () => {
  test('blocks a page script fetching an https address', async () => {
    const outcome = await inPage(`
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
      let fetched;
      try { await fetch('https://127.0.0.1:8443/api/health'); fetched = 'reached'; }
      catch { fetched = 'refused'; }
      await new Promise((r) => setTimeout(r, 100));
      return { fetched, violations };`);
    assert.deepEqual(outcome, { fetched: 'refused', violations: ['connect-src'] });
  });

  test('shows a data: image and refuses a remote one', async () => {
    const outcome = await inPage(
      `const load = (src) => new Promise((resolve) => {
         const img = new Image();
         img.onload = () => resolve(img.naturalWidth);
         img.onerror = () => resolve('error');
         img.src = src;
         document.body.append(img);
       });
       return [await load(args[0]), await load('https://127.0.0.1:8443/logo.png')];`,
      ONE_PIXEL_PNG,
    );
    assert.deepEqual(outcome, [1, 'error']);
  });

  test('keeps the page on its own origin and opens no other window', async () => {
    const opened = await browser.execute(() => {
      const w = window.open('https://127.0.0.1:8443/', '_blank');
      location.href = 'https://127.0.0.1:8443/';
      return w === null;
    });
    assert.equal(opened, true);
    await new Promise((r) => setTimeout(r, 500));
    assert.match(await browser.getUrl(), /^velmora:\/\/app\//);
    assert.equal((await browser.getWindowHandles()).length, 1);
  });
});

describe('the command bridge', () => {
  test('answers app_api_env and tells the program version', async () => {
    const outcome = await inPage(
      `return [await window.velmoraHost.invoke('app_api_env', {}), window.velmoraHost.version];`,
    );
    assert.deepEqual(outcome, ['preview', '0.3.0']);
  });

  test('rejects with the command layer text for unknown names and bad arguments', async () => {
    const outcome = await inPage(`
      const settle = (p) => p.then((v) => ({ resolved: v }), (e) => ({ rejected: e }));
      return [
        await settle(window.velmoraHost.invoke('App_Api_Env', {})),
        await settle(window.velmoraHost.invoke('app_api_env', 'not an object')),
      ];`);
    assert.equal(typeof outcome[0].rejected, 'string');
    assert.equal(typeof outcome[1].rejected, 'string');
  });

  test('answers a blocking command from the worker pool', async () => {
    // Several at once, so the answers cross back to the window's thread while others still run.
    const outcome = await inPage(`
      const calls = Array.from({ length: 4 }, () =>
        window.velmoraHost.invoke('auth_refresh', {}).then((v) => ({ resolved: v }), (e) => ({ rejected: e })));
      return Promise.all(calls);`);
    for (const answer of outcome) assert.deepEqual(answer, { rejected: 'Kayıtlı oturum yok.' });
  });

  test('refuses a call that does not come from the main frame', async () => {
    const outcome = await inPage(`
      const frame = document.createElement('iframe');
      document.body.append(frame);
      await new Promise((r) => setTimeout(r, 100));
      const w = frame.contentWindow;
      const fromFrame = await w.webkit.messageHandlers.velmora.postMessage({ cmd: 'app_api_env', args: {} });
      const forged = await window.webkit.messageHandlers.velmora.postMessage({ key: 'guess', cmd: 'app_api_env', args: {} });
      return { bridgeInFrame: 'velmoraHost' in w, fromFrame, forged };`);
    assert.equal(outcome.bridgeInFrame, false);
    assert.equal(outcome.fromFrame.ok, false);
    assert.equal(outcome.forged.ok, false);
    assert.match(outcome.fromFrame.value, /refused/);
  });
});
