import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request as httpsRequest } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkTokenAnswer } from '../foundation/session/token';

export const FIXED_OTP = '123456';
export const OWNER_PHONE = '+905320001101';

export function serviceBinary(): string | null {
  const fromEnv = process.env.VELMORA_SERVICE_BIN;
  const path = fromEnv && fromEnv !== '' ? fromEnv : fileURLToPath(new URL('../../build/bin/velmora-service', import.meta.url));
  return existsSync(path) ? path : null;
}

function devCa(): string {
  const home = process.env.VELMORA_DEV_HOME || join(process.env.HOME ?? '', '.local/share/velmora-dev');
  return readFileSync(join(home, 'ca.pem'), 'utf8');
}

export interface RunningService {
  base: URL;
  call(method: string, path: string, body?: unknown, token?: string): Promise<{ status: number; json: unknown }>;
  stop(): Promise<void>;
}

/** Starts a throw-away service on a free port with a fixed code; the data folder is removed on stop. */
export async function startService(binary: string): Promise<RunningService> {
  const dataDir = mkdtempSync(join(tmpdir(), 'velmora-contract-'));
  const child: ChildProcess = spawn(binary, ['--fixed-otp', FIXED_OTP, '--data-dir', dataDir, '--listen', '127.0.0.1:0'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  const base = await new Promise<URL>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`service did not start:\n${log}`)), 20_000);
    const onData = (chunk: Buffer) => {
      log += chunk.toString();
      const m = /listening on (https:\/\/127\.0\.0\.1:\d+)/.exec(log);
      if (m) {
        clearTimeout(timer);
        resolve(new URL(m[1]!));
      }
    };
    child.stdout!.on('data', onData);
    child.stderr!.on('data', (c: Buffer) => (log += c.toString()));
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`service exited with ${code}:\n${log}`));
    });
  });
  const ca = devCa();

  const call: RunningService['call'] = (method, path, body, token) =>
    new Promise((resolve, reject) => {
      const payload = body === undefined ? undefined : JSON.stringify(body);
      const req = httpsRequest(
        new URL(path, base),
        {
          method,
          ca,
          headers: {
            accept: 'application/json',
            // A sized body, as the host sends it: the service reads a DELETE body only when
            // its length is given, and a chunked one would be left on the kept-alive socket.
            ...(payload ? { 'content-type': 'application/json', 'content-length': String(Buffer.byteLength(payload)) } : {}),
            ...(token ? { authorization: `Bearer ${token}` } : {}),
          },
        },
        (res) => {
          let text = '';
          res.setEncoding('utf8');
          res.on('data', (c) => (text += c));
          res.on('end', () => {
            let json: unknown = null;
            try {
              json = text === '' ? null : JSON.parse(text);
            } catch {
              json = text;
            }
            resolve({ status: res.statusCode ?? 0, json });
          });
        },
      );
      req.on('error', reject);
      if (payload) req.write(payload);
      req.end();
    });

  return {
    base,
    call,
    async stop() {
      child.removeAllListeners('exit');
      child.kill('SIGTERM');
      await new Promise((r) => setTimeout(r, 100));
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** Signs the seeded owner in and gives the access token, as the page receives it from the host. */
export async function signInOwner(service: RunningService): Promise<string> {
  await service.call('POST', '/api/auth/desktop/otp/request', { phone: OWNER_PHONE });
  const verified = await service.call('POST', '/api/auth/desktop/otp/verify', { code: FIXED_OTP, phone: OWNER_PHONE });
  // The host takes the refresh token out before the page ever sees the answer.
  const { refreshToken: _r, ...forPage } = verified.json as Record<string, unknown>;
  return checkTokenAnswer(forPage).accessToken;
}
