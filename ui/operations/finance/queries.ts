import { useInfiniteQuery, useQuery } from '@tanstack/react-query';
import { useRecordClients } from '../../records/customers/clients';
import { queryKey } from '../../foundation/cache/keys';
import { NEVER_CACHED } from '../../foundation/cache/queryClient';
import { getMonthlySeries, getShopExpense, getVehicleLedger, listFinanceActivity, listReceivables, listShopExpenses, type ActivityItem, type LedgerPeriod, type Period } from './api';

/** Every finance read shares one family, so an expense save refetches them all. */
export const financeKey = (scope: string, part: string, params: Record<string, string | number | boolean | null | undefined> = {}) => queryKey('finance', scope, { part, ...params });

/** Receivables in pages of 100, at most 5,100 rows. */
export function useReceivables() {
  const { get, scope } = useRecordClients();
  return useInfiniteQuery({
    queryKey: financeKey(scope, 'receivables'),
    queryFn: ({ pageParam }) => listReceivables(get, pageParam),
    initialPageParam: 0,
    getNextPageParam: (last, pages) => {
      const loaded = pages.reduce((n, p) => n + p.items.length, 0);
      return last.items.length > 0 && loaded < last.pagination.total && loaded <= 5000 ? loaded : undefined;
    },
  });
}

export function useActivity(period: Period, q: string, kind?: ActivityItem['kind']) {
  const { get, scope } = useRecordClients();
  return useInfiniteQuery({
    queryKey: financeKey(scope, 'activity', { period, q, kind }),
    queryFn: ({ pageParam }) => listFinanceActivity(get, { period, q, kind, cursor: pageParam ?? undefined }),
    initialPageParam: null as string | null,
    getNextPageParam: (last) => last.nextCursor,
  });
}

export function useExpenses(period: Period, family: 'ALL' | 'BASIC' | 'EQUIPMENT', q: string) {
  const { get, scope } = useRecordClients();
  return useInfiniteQuery({
    queryKey: financeKey(scope, 'expenses', { period, family, q }),
    queryFn: ({ pageParam }) => listShopExpenses(get, { period, family, q, cursor: pageParam ?? undefined }),
    initialPageParam: null as string | null,
    getNextPageParam: (last) => last.nextCursor,
  });
}

export function useExpense(id: string | null) {
  const { get, scope } = useRecordClients();
  return useQuery({ queryKey: financeKey(scope, 'expense', { id }), queryFn: () => getShopExpense(get, id!), enabled: id !== null, ...NEVER_CACHED });
}

export function useLedger(period: LedgerPeriod, enabled = true) {
  const { get, scope } = useRecordClients();
  return useQuery({ queryKey: financeKey(scope, 'ledger', { period }), queryFn: () => getVehicleLedger(get, period), enabled });
}

export function useSeries(year: number) {
  const { get, scope } = useRecordClients();
  return useQuery({ queryKey: financeKey(scope, 'series', { year }), queryFn: () => getMonthlySeries(get, year) });
}
