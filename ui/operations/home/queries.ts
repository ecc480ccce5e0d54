import { useQuery } from '@tanstack/react-query';
import { queryKey } from '../../foundation/cache/keys';
import { useRecordClients } from '../../records/customers/clients';
import { getDailyReport } from '../../records/reports/api';
import { listQuotes } from '../quotes/api';
import { listServices } from '../services/api';
import { getActionCounts, listOutstandingPayments } from './api';

const FRESH_MS = 30_000;
const COSTLY_MS = 5 * 60_000;

/** Every home read; each keeps its last answer while a new one is fetched or fails. */
export function useHomeReads(search: string, partJobs: boolean, finance: boolean) {
  const { get, scope } = useRecordClients();
  const keep = { staleTime: FRESH_MS, placeholderData: <T,>(previous: T | undefined) => previous };
  return {
    counts: useQuery({ queryKey: queryKey('action-counts', scope), queryFn: () => getActionCounts(get), ...keep }),
    open: useQuery({
      queryKey: queryKey('services', scope, { home: true, search, partJobs }),
      queryFn: () => listServices(get, { status: 'IN_PROGRESS', limit: 100, search: search || undefined, sortBy: 'date', sortOrder: 'asc', includePartJobs: partJobs }),
      ...keep,
    }),
    owed: useQuery({ queryKey: queryKey('outstanding', scope, { home: true, partJobs }), queryFn: () => listOutstandingPayments(get, partJobs), ...keep }),
    report: useQuery({ queryKey: queryKey('daily-report', scope, { home: true }), queryFn: () => getDailyReport(get, { type: 'DAY', date: null }), enabled: finance, ...keep }),
    waiting: useQuery({ queryKey: queryKey('quotes', scope, { tab: 'waiting' }), queryFn: () => listQuotes(get, { tab: 'waiting' }), ...keep }),
    approved: useQuery({ queryKey: queryKey('quotes', scope, { tab: 'approved' }), queryFn: () => listQuotes(get, { tab: 'approved' }), staleTime: COSTLY_MS, meta: { costly: true } }),
    rejected: useQuery({ queryKey: queryKey('quotes', scope, { tab: 'rejected' }), queryFn: () => listQuotes(get, { tab: 'rejected' }), staleTime: COSTLY_MS, meta: { costly: true } }),
  };
}
