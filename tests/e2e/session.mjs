// Starts WebKitWebDriver and the program under automation, as both the tests and the bridge
// benchmark need it.
import { execFile, spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { remote } from 'webdriverio';

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

async function waitForDriver(port, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (await fetch(`http://127.0.0.1:${port}/status`).then(() => true, () => false)) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

// The program is a single instance on the session bus: a launch made while the last one is still
// ending would only hand over to it, so a stop waits for the name to be released.
function programRunning() {
  return new Promise((resolve) => {
    execFile(
      'dbus-send',
      ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
        'org.freedesktop.DBus.NameHasOwner', 'string:app.kavento.Velmora'],
      (error, stdout) => resolve(!error && /boolean true/.test(stdout)),
    );
  });
}

function programPid() {
  return new Promise((resolve) => {
    execFile(
      'dbus-send',
      ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
        'org.freedesktop.DBus.GetConnectionUnixProcessID', 'string:app.kavento.Velmora'],
      (error, stdout) => resolve(error ? null : Number(stdout.match(/uint32 (\d+)/)?.[1] ?? NaN) || null),
    );
  });
}

async function waitForProgramEnd(ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline && (await programRunning())) await new Promise((r) => setTimeout(r, 100));
  if (!(await programRunning())) return;
  // A program that outlives its session would take the next test's launch as its own second
  // launch; it is ended here, and said so, rather than failing the next file for no visible reason.
  const pid = await programPid();
  process.stderr.write(`velmora did not end within ${ms} ms of its session; killing ${pid}\n`);
  if (pid) process.kill(pid, 'SIGKILL');
  const after = Date.now() + 5000;
  while (Date.now() < after && (await programRunning())) await new Promise((r) => setTimeout(r, 100));
}

// Resolves once the program's own page is showing. `stop` ends the session and the driver.
// `env` adds to the environment the driver hands on to the program.
export async function startProgram(binary, extraArgs = [], env = {}) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore', env: { ...process.env, ...env } });
  try {
    await waitForDriver(port, 10000);
    const browser = await remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'silent',
      // A program that does not allow automation makes session creation hang: fail fast instead.
      connectionRetryTimeout: 30000,
      connectionRetryCount: 0,
      capabilities: {
        'wdio:enforceWebDriverClassic': true,
        'webkitgtk:browserOptions': { binary, args: ['--automation', ...extraArgs] },
      },
    });
    await browser.setTimeout({ script: 60000 });
    await browser.waitUntil(async () => (await browser.getUrl()).startsWith('velmora://app/'), {
      timeout: 10000,
    });
    const stop = async () => {
      // Ending the session closes the only window, which ends the program.
      await browser.deleteSession().catch(() => {});
      driver.kill();
      await waitForProgramEnd(10000);
    };
    return { browser, stop };
  } catch (e) {
    driver.kill();
    throw e;
  }
}
