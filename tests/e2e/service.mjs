// Starts the project's Workshop API service over a fresh data folder, by default on the address
// the local build talks to, and stops it again however the tests end. With `{ port: 0 }` it takes
// a free port instead (a test that puts a proxy on the build's address).
import { mkdtempSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startChild } from '../child.mjs';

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
  const service = startChild(
    binary,
    ['--data-dir', dataDir, '--listen', `${HOST}:${port}`, '--fixed-otp', fixedOtp],
    /listening on https:\/\/127\.0\.0\.1:(\d+)/,
    'velmora-service',
  );
  const stop = async () => {
    await service.stop();
    rmSync(dataDir, { recursive: true, force: true });
  };
  let listening;
  try {
    listening = Number((await service.started)[1]);
  } catch (e) {
    await stop();
    throw e;
  }
  return { stop, port: listening, dataDir };
}
