import { useQueries } from '@tanstack/react-query';
import { useMemo } from 'react';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { requireGet } from '../../foundation/api/requireClient';
import { useReadClient } from '../../foundation/app/useReadClient';
import { listServices } from './api';
import { DEMO_SERVICE_RECORDS } from './demo';
import { countParams, demoMatches, listParams, TABS, toRow, type ListFilter, type ListRow, type Sort, type Tab } from './listModel';
import { serviceKeys, useServicePages } from './queries';

export interface Listing {
  rows: ListRow[];
  total: number;
  allLoaded: boolean;
  hasMore: boolean;
  fetchingMore: boolean;
  fetchMore: () => void;
  loading: boolean;
  /** Rows of an earlier filter shown while the new one loads. */
  stale: boolean;
  problem: Problem | null;
  counts: Partial<Record<Tab, number>>;
  refetch: () => void;
}

/** The list and its tab counts, from the service or, in demo mode, from the sample records. */
export function useServiceListing(filter: ListFilter, sort: Sort, demo: boolean): Listing {
  const { get, scope } = useReadClient();
  const pages = useServicePages(listParams(filter, sort), !demo);
  const countTabs = TABS.filter((t) => t.status !== null);
  const counts = useQueries({
    queries: countTabs.map((t) => {
      const params = countParams(filter, t.status!);
      return {
        queryKey: serviceKeys.list(scope, params),
        queryFn: () => listServices(requireGet(get), params),
        enabled: !demo && get !== null,
      };
    }),
  });
  const demoRows = useMemo(
    () => (demo ? DEMO_SERVICE_RECORDS.filter((s) => demoMatches(s, filter.tab, filter.search)).map(toRow) : []),
    [demo, filter.tab, filter.search],
  );

  if (demo) {
    const demoCounts: Partial<Record<Tab, number>> = {};
    for (const t of countTabs) demoCounts[t.id] = DEMO_SERVICE_RECORDS.filter((s) => demoMatches(s, t.id, filter.search)).length;
    return {
      rows: demoRows,
      total: demoRows.length,
      allLoaded: true,
      hasMore: false,
      fetchingMore: false,
      fetchMore: () => undefined,
      loading: false,
      stale: false,
      problem: null,
      counts: demoCounts,
      refetch: () => undefined,
    };
  }

  const loadedPages = pages.data?.pages ?? [];
  const rows = loadedPages.flatMap((p) => p.items.map(toRow));
  const total = loadedPages[loadedPages.length - 1]?.pagination.total ?? 0;
  const countValues: Partial<Record<Tab, number>> = {};
  countTabs.forEach((t, i) => {
    const n = counts[i]?.data?.pagination.total;
    if (n !== undefined) countValues[t.id] = n;
  });
  return {
    rows,
    total,
    allLoaded: pages.isSuccess && rows.length >= total,
    hasMore: pages.hasNextPage,
    fetchingMore: pages.isFetchingNextPage,
    fetchMore: () => void pages.fetchNextPage(),
    loading: pages.isPending,
    stale: pages.isPlaceholderData,
    problem: pages.isError && !pages.data ? problemOf(pages.error) : null,
    counts: countValues,
    refetch: () => void pages.refetch(),
  };
}
