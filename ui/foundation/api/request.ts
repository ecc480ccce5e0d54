import type { HostBridge } from '../bridge/bridge';
import { mapReadError, mapWriteError } from './mapping';
import { ApiProblemError, BAD_RESPONSE, fail, isRecord, OFFLINE, REQUEST_REFUSED, type Problem } from './problem';

export type QueryRecord = Record<string, string | null | undefined>;
export type WriteMethod = 'POST' | 'PUT' | 'PATCH' | 'DELETE';

export type ApiGet = (path: string, query?: QueryRecord) => Promise<unknown>;
export type ApiWrite = (method: WriteMethod, path: string, body: Record<string, unknown>) => Promise<unknown>;

export type OnlineTest = () => boolean;
export const browserOnline: OnlineTest = () =>
  typeof navigator === 'undefined' || navigator.onLine !== false;

/** Insertion order kept; an empty or absent value is never sent, "0" and "false" are. */
export function queryPairs(query: QueryRecord): [string, string][] {
  const pairs: [string, string][] = [];
  for (const [key, value] of Object.entries(query)) {
    if (typeof value === 'string' && value !== '') pairs.push([key, value]);
  }
  return pairs;
}

function readAnswer(answer: unknown): unknown {
  if (!isRecord(answer) || typeof answer.status !== 'number' || typeof answer.body !== 'string') {
    fail(BAD_RESPONSE);
  }
  try {
    return JSON.parse(answer.body as string);
  } catch (cause) {
    fail(BAD_RESPONSE, cause);
  }
}

async function call(
  bridge: HostBridge,
  name: string,
  args: Record<string, unknown>,
  mapError: (e: unknown) => Problem,
): Promise<unknown> {
  let answer: unknown;
  try {
    answer = await bridge.invoke(name, args);
  } catch (e) {
    throw new ApiProblemError(mapError(e), { cause: e });
  }
  return readAnswer(answer);
}

export function isPlainObject(v: unknown): v is Record<string, unknown> {
  if (!isRecord(v)) return false;
  const proto = Object.getPrototypeOf(v);
  return proto === Object.prototype || proto === null;
}

export function createApiGet(bridge: HostBridge, online: OnlineTest = browserOnline): ApiGet {
  return async (path, query = {}) => {
    if (!online()) fail(OFFLINE);
    if (typeof path !== 'string' || !path.startsWith('/api/')) fail(REQUEST_REFUSED);
    return call(bridge, 'api_get', { path, query: queryPairs(query) }, mapReadError);
  };
}

const METHODS = new Set<string>(['POST', 'PUT', 'PATCH', 'DELETE']);

export function createApiWrite(bridge: HostBridge, online: OnlineTest = browserOnline): ApiWrite {
  return async (method, path, body) => {
    if (!online()) fail(OFFLINE);
    if (!METHODS.has(method) || typeof path !== 'string' || !path.startsWith('/api/') || !isPlainObject(body)) {
      fail(REQUEST_REFUSED);
    }
    return call(bridge, 'api_write', { method, path, body }, mapWriteError);
  };
}
