import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request as httpsRequest } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { randomBytes } from 'node:crypto';
import { deflateSync } from 'node:zlib';
import { ApiProblemError, isRecord } from '../foundation/api/problem';
import type { ApiGet, ApiWrite } from '../foundation/api/request';
import { checkTokenAnswer } from '../foundation/session/token';

export const FIXED_OTP = '123456';
export const OWNER_PHONE = '+905320001101';

/**
 * The service binary the contract suites run against. A missing binary fails the suite that
 * asked: a skipped contract suite reads as a passed one.
 */
export function serviceBinary(): string {
  const fromEnv = process.env.VELMORA_SERVICE_BIN;
  const path = fromEnv && fromEnv !== '' ? fromEnv : fileURLToPath(new URL('../../build/bin/velmora-service', import.meta.url));
  if (!existsSync(path)) {
    throw new Error(`contract: no velmora-service at ${path}; build it (make build) or point VELMORA_SERVICE_BIN at one`);
  }
  return path;
}

function devCa(): string {
  const home = process.env.VELMORA_DEV_HOME || join(process.env.HOME ?? '', '.local/share/velmora-dev');
  return readFileSync(join(home, 'ca.pem'), 'utf8');
}

export interface RunningService {
  base: URL;
  call(method: string, path: string, body?: unknown, token?: string): Promise<{ status: number; json: unknown }>;
  /** A request with a body of any type (the host's multipart uploads). */
  send(method: string, path: string, payload: Buffer | undefined, headers: Record<string, string>, token?: string): Promise<{ status: number; json: unknown }>;
  stop(): Promise<void>;
}

/**
 * With VELMORA_TEST_PG (a postgresql:// URL of a throw-away cluster's admin database, or a file
 * holding one, as scripts/pg-cluster leaves it) each service gets a database of its own there;
 * without it, SQLite in its data folder.
 */
function postgresAdminUrl(): string | undefined {
  const value = process.env.VELMORA_TEST_PG;
  if (!value) return undefined;
  return value.startsWith('postgres') ? value : readFileSync(value, 'utf8').trim();
}

function psql(url: string, sql: string): void {
  const run = spawnSync('psql', [url, '-qXc', sql], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`contract: psql failed: ${run.stderr}`);
}

/** Starts a throw-away service on a free port with a fixed code; the data folder is removed on stop. */
export async function startService(binary: string): Promise<RunningService> {
  const dataDir = mkdtempSync(join(tmpdir(), 'velmora-contract-'));
  const admin = postgresAdminUrl();
  const database = admin ? `velmora_c_${randomBytes(6).toString('hex')}` : undefined;
  const databaseArgs: string[] = [];
  if (admin && database) {
    psql(admin, `CREATE DATABASE ${database}`);
    databaseArgs.push('--database', admin.replace(/\/[^/?]*(\?|$)/, `/${database}$1`));
  }
  const child: ChildProcess = spawn(binary, ['--fixed-otp', FIXED_OTP, '--data-dir', dataDir, '--listen', '127.0.0.1:0', ...databaseArgs], {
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

  const send: RunningService['send'] = (method, path, payload, headers, token) =>
    new Promise((resolve, reject) => {
      const req = httpsRequest(
        new URL(path, base),
        {
          method,
          ca,
          headers: {
            accept: 'application/json',
            // A sized body, as the host sends it: the service reads a DELETE body only when
            // its length is given, and a chunked one would be left on the kept-alive socket.
            ...(payload ? { ...headers, 'content-length': String(payload.byteLength) } : {}),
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

  const call: RunningService['call'] = (method, path, body, token) =>
    send(method, path, body === undefined ? undefined : Buffer.from(JSON.stringify(body)), { 'content-type': 'application/json' }, token);

  return {
    base,
    call,
    send,
    async stop() {
      child.removeAllListeners('exit');
      child.kill('SIGTERM');
      await new Promise((r) => setTimeout(r, 100));
      rmSync(dataDir, { recursive: true, force: true });
      if (admin && database) psql(admin, `DROP DATABASE IF EXISTS ${database} WITH (FORCE)`);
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

/**
 * The UI's read and write functions as the host carries them out: a refusal becomes the
 * problem the page would see, the payment-row delete stamp moves to the query string, and
 * purchase costs of part search results are taken out.
 */
export function hostStandIn(service: RunningService, token: string): { get: ApiGet; write: ApiWrite } {
  const fail = (status: number, json: unknown): never => {
    const j = isRecord(json) ? json : {};
    throw new ApiProblemError({
      kind: 'http',
      status,
      message: String(j.message ?? 'x'),
      ...(typeof j.message === 'string' ? { detail: j.message } : {}),
      ...(typeof j.code === 'string' ? { code: j.code } : {}),
    });
  };
  const get: ApiGet = async (path, query = {}) => {
    const q = new URLSearchParams(Object.entries(query).filter((e): e is [string, string] => typeof e[1] === 'string' && e[1] !== ''));
    const answer = await service.call('GET', q.size ? `${path}?${q}` : path, undefined, token);
    if (answer.status >= 400) fail(answer.status, answer.json);
    if (path === '/api/stock/search' && isRecord(answer.json) && Array.isArray(answer.json.items)) {
      for (const item of answer.json.items) if (isRecord(item)) delete item.cost;
    }
    return answer.json;
  };
  const write: ApiWrite = async (method, path, body) => {
    const paymentDelete = method === 'DELETE' && /\/payment-rows\//.test(path);
    const target = paymentDelete ? `${path}?expectedUpdatedAt=${body.expectedUpdatedAt as string}` : path;
    const answer = await service.call(method, target, paymentDelete ? {} : body, token);
    if (answer.status >= 400) fail(answer.status, answer.json);
    return answer.json;
  };
  return { get, write };
}

export type UploadPurpose = 'entryPhoto' | 'exitPhoto' | 'paymentProof';

// What the host puts in the multipart body for each purpose of a held file.
const UPLOAD_FORM: Record<UploadPurpose, { kind: string; linkField: string | null }> = {
  entryPhoto: { kind: 'BEFORE_SERVICE', linkField: 'vehiclePublicId' },
  exitPhoto: { kind: 'AFTER_SERVICE', linkField: 'serviceRecordPublicId' },
  paymentProof: { kind: 'PAYMENT_PROOF', linkField: null },
};

/** POST /api/files/upload with the body the host builds from a held file. */
export function uploadAsHost(
  service: RunningService,
  token: string,
  file: { purpose: UploadPurpose; context: string | null; name: string; contentType: string; bytes: Buffer; requestId: string },
): Promise<{ status: number; json: unknown }> {
  const form = UPLOAD_FORM[file.purpose];
  const boundary = `velmora-${randomBytes(12).toString('hex')}`;
  const fields: [string, string][] = [['kind', form.kind]];
  if (form.linkField) fields.push([form.linkField, file.context ?? '']);
  fields.push(['clientRequestId', file.requestId]);
  const parts: Buffer[] = fields.map(([name, value]) => Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`));
  parts.push(Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${file.name}"\r\nContent-Type: ${file.contentType}\r\n\r\n`));
  parts.push(file.bytes, Buffer.from(`\r\n--${boundary}--\r\n`));
  return service.send('POST', '/api/files/upload', Buffer.concat(parts), { 'content-type': `multipart/form-data; boundary=${boundary}` }, token);
}

/** A real one-pixel PNG, so the service's check of the bytes sees an image. */
export function tinyPng(): Buffer {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (b: Buffer) => {
    let c = 0xffffffff;
    for (const x of b) c = crcTable[(c ^ x) & 0xff]! ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(1, 0);
  header.writeUInt32BE(1, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.from([0, 0xff, 0x80, 0x00]))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
