import { fail } from '../api/problem';
import type { ApiGet, ApiWrite, QueryRecord, WriteMethod } from '../api/request';

/**
 * Outside the program every screen runs the very code it runs for real, against in-memory
 * answers: each feature keeps its sample records and the routes that answer them in its own
 * `demo.ts`, and the app composes them. A route answers `undefined` for a path it does not
 * serve; the first answer wins.
 */
export interface DemoRoutes {
  get?(path: string, query: QueryRecord): Promise<unknown> | unknown;
  write?(method: WriteMethod, path: string, body: Record<string, unknown>): Promise<unknown> | unknown;
}

export interface DemoApi {
  get: ApiGet;
  write: ApiWrite;
}

const notFound = () => fail({ kind: 'http', status: 404, message: 'Kayıt bulunamadı.' });

export function composeDemoApi(routes: readonly DemoRoutes[]): DemoApi {
  return {
    get: async (path, query = {}) => {
      for (const r of routes) {
        const answer = await r.get?.(path, query);
        if (answer !== undefined) return answer;
      }
      return notFound();
    },
    write: async (method, path, body) => {
      for (const r of routes) {
        const answer = await r.write?.(method, path, body);
        if (answer !== undefined) return answer;
      }
      return notFound();
    },
  };
}
