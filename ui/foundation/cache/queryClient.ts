import { MutationCache, QueryCache, QueryClient, type Query } from '@tanstack/react-query';
import { isProblemError, type Problem } from '../api/problem';

export const FRESH_MS = 30_000;

/** Only a dropped connection is worth one more try; everything else would fail the same way. */
export function shouldRetryRead(failureCount: number, error: unknown): boolean {
  return failureCount < 1 && isProblemError(error) && error.problem.kind === 'network';
}

export interface CacheHooks {
  /** The first "unauthorized" answer from any read or write ends the session. */
  onUnauthorized(problem: Problem): void;
}

function unauthorizedOf(error: unknown): Problem | null {
  return isProblemError(error) && error.problem.kind === 'unauthorized' ? error.problem : null;
}

export function createQueryClient(hooks: CacheHooks): QueryClient {
  const queryCache = new QueryCache({
    onError(error) {
      const p = unauthorizedOf(error);
      if (p) hooks.onUnauthorized(p);
    },
  });
  const mutationCache = new MutationCache({
    onError(error) {
      const p = unauthorizedOf(error);
      if (p) hooks.onUnauthorized(p);
    },
    onSettled(_data, _error, _vars, _ctx, mutation) {
      // Saves to disk and WhatsApp openings change nothing on the server.
      if (mutation.meta?.keepsCache === true) return;
      void client.invalidateQueries();
    },
  });
  // The mutation cache above reaches this client only once a mutation settles.
  const client = new QueryClient({
    queryCache,
    mutationCache,
    defaultOptions: {
      queries: {
        staleTime: FRESH_MS,
        refetchOnWindowFocus: false,
        refetchOnReconnect: false,
        networkMode: 'always',
        retry: shouldRetryRead,
        retryDelay: 300,
      },
      mutations: { retry: false, networkMode: 'always' },
    },
  });
  return client;
}

declare module '@tanstack/react-query' {
  interface Register {
    queryMeta: { costly?: boolean };
    mutationMeta: { keepsCache?: boolean };
  }
}

/** On a change of screen every read is fetched again, except costly ones still fresh. */
export function refreshAfterNavigation(client: QueryClient): Promise<void> {
  return client.invalidateQueries({
    predicate: (q: Query) => !(q.meta?.costly === true && !q.isStale()),
    refetchType: 'active',
  });
}

/** F5 / Ctrl+R: every read on screen again, no page reload. */
export function refreshOnScreen(client: QueryClient): Promise<void> {
  return client.invalidateQueries({ refetchType: 'active' });
}

/** Sign-out and expiry: nothing of this session may be seen by the next one. */
export async function clearSessionCache(client: QueryClient): Promise<void> {
  await client.cancelQueries();
  client.clear();
}

/** For reads that must never be served from memory (workspace, payments, previews). */
export const NEVER_CACHED = { staleTime: 0, gcTime: 0 } as const;

/** "Yeniden dene": only the reads that failed are asked again. */
export function retryFailedReads(client: QueryClient): Promise<void> {
  return client.refetchQueries({ predicate: (q: Query) => q.state.status === 'error' });
}
