import { describe, expect, it, vi } from 'vitest';
import { ApiProblemError, BAD_RESPONSE, NETWORK, OFFLINE, type Problem } from '../api/problem';
import { queryKey } from './keys';
import { clearSessionCache, createQueryClient } from './queryClient';

const fail = (p: Problem) => () => Promise.reject(new ApiProblemError({ ...p }));

describe('read retry', () => {
  it.each([
    ['network', NETWORK, 2],
    ['offline', OFFLINE, 1],
    ['bad response', BAD_RESPONSE, 1],
    ['forbidden', { kind: 'forbidden', status: 403, message: 'x' } as Problem, 1],
  ])('a %s failure is attempted %d time(s)', async (_n, problem, attempts) => {
    const client = createQueryClient({ onUnauthorized: () => undefined });
    client.setDefaultOptions({ queries: { ...client.getDefaultOptions().queries, retryDelay: 0 } });
    const fn = vi.fn(fail(problem));
    await client.fetchQuery({ queryKey: ['x'], queryFn: fn }).catch(() => undefined);
    expect(fn).toHaveBeenCalledTimes(attempts);
  });
});

describe('session end hooks', () => {
  it('reports unauthorized reads and writes, and marks everything stale after a write', async () => {
    const onUnauthorized = vi.fn();
    const client = createQueryClient({ onUnauthorized });
    await client.fetchQuery({ queryKey: ['a'], queryFn: async () => 1 });
    expect(client.getQueryState(['a'])?.isInvalidated).toBe(false);

    await client.getMutationCache().build(client, { mutationFn: async () => 2 }).execute(undefined);
    expect(client.getQueryState(['a'])?.isInvalidated).toBe(true);

    await client.fetchQuery({ queryKey: ['b'], queryFn: fail({ kind: 'unauthorized', status: 401, message: 'x' }) }).catch(() => undefined);
    await client
      .getMutationCache()
      .build(client, { mutationFn: fail({ kind: 'unauthorized', status: 401, message: 'x' }) })
      .execute(undefined)
      .catch(() => undefined);
    expect(onUnauthorized).toHaveBeenCalledTimes(2);
  });

  it('leaves the cache alone after a save to disk', async () => {
    const client = createQueryClient({ onUnauthorized: () => undefined });
    await client.fetchQuery({ queryKey: ['a'], queryFn: async () => 1 });
    await client.getMutationCache().build(client, { mutationFn: async () => 'saved', meta: { keepsCache: true } }).execute(undefined);
    expect(client.getQueryState(['a'])?.isInvalidated).toBe(false);
  });

  it('empties the cache at sign-out', async () => {
    const client = createQueryClient({ onUnauthorized: () => undefined });
    await client.fetchQuery({ queryKey: ['a'], queryFn: async () => 1 });
    await clearSessionCache(client);
    expect(client.getQueryData(['a'])).toBeUndefined();
  });
});

describe('query keys', () => {
  it('leave out absent, false and empty parameters and ignore their order', () => {
    expect(queryKey('customers', 's1', { search: '', includeArchived: false, limit: 100, x: undefined })).toEqual(['customers', 's1', { limit: 100 }]);
    expect(queryKey('customers', 's1', { b: '1', a: '2' })).toEqual(queryKey('customers', 's1', { a: '2', b: '1' }));
    expect(queryKey('home', 's1')).toEqual(['home', 's1']);
  });
});
