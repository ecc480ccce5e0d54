// Starts the project's Workshop API service over a fresh data folder, by default on the address
// the local build talks to, and stops it again however the tests end. With `{ port: 0 }` it takes
// a free port instead (a test that puts a proxy on the build's address).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// The local build's API base is compiled in, so the service cannot take a free port instead.
const HOST = '127.0.0.1';
const PORT = 8443;

export function portAnswers(port = PORT) {
  return new Promise((resolve) => {
    const socket = connect({ host: HOST, port });
    socket.setTimeout(1000);
    const done = (taken) => {
      socket.destroy();
      resolve(taken);
    };
    socket.once('connect', () => done(true));
    socket.once('timeout', () => done(true));
    socket.once('error', () => done(false));
  });
}

export async function startService(binary, fixedOtp, { port = PORT } = {}) {
  if (port !== 0 && (await portAnswers(port))) {
    throw new Error(
      `port ${port} on ${HOST} is already taken (another velmora-service or end-to-end run?); ` +
        'stop it and run the tests again',
    );
  }
  const dataDir = mkdtempSync(join(tmpdir(), 'velmora-e2e-data.'));
  const child = spawn(binary, ['--data-dir', dataDir, '--listen', `${HOST}:${port}`, '--fixed-otp', fixedOtp], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  // A test process that dies without running its hooks must not leave the port taken.
  const killOnExit = () => child.kill('SIGKILL');
  process.once('exit', killOnExit);
  let output = '';
  child.stdout.setEncoding('utf8');
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(signal ?? code)));

  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    process.removeListener('exit', killOnExit);
    rmSync(dataDir, { recursive: true, force: true });
  };

  let listening;
  try {
    listening = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`velmora-service did not start within 15 s\n${output}`)), 15000);
      child.stdout.on('data', (chunk) => {
        output += chunk;
        const ready = output.match(/listening on https:\/\/127\.0\.0\.1:(\d+)/);
        if (ready) {
          clearTimeout(timer);
          resolve(Number(ready[1]));
        }
      });
      exited.then((how) => {
        clearTimeout(timer);
        reject(new Error(`velmora-service ended (${how}) before listening\n${output}`));
      });
    });
  } catch (e) {
    await stop();
    throw e;
  }
  return { stop, port: listening, dataDir };
}
