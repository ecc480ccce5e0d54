import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useScope } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';
import type { ApiGet } from '../../foundation/api/request';
import { queryKey } from '../../foundation/cache/keys';
import { getDailyReport, getMonthlySeries } from './api';
import type { Selection } from './periodRules';

/** The program's reads, or the sample workshop's outside it. */
export function useReportsClient(): { get: ApiGet; scope: string; demo: boolean } {
  const { apiGet, demo } = useServices();
  const scope = useScope();
  return apiGet ? { get: apiGet, scope, demo: false } : { get: demo.get, scope: 'demo', demo: true };
}

export const reportKeys = {
  daily: (scope: string, s: Selection) => queryKey('daily-report', scope, { type: s.type, date: s.date }),
  monthly: (scope: string, year: number) => queryKey('monthly-series', scope, { year }),
};

export function useDailyReport(s: Selection) {
  const { get, scope } = useReportsClient();
  // The previous figures stay on screen while a new period loads.
  return useQuery({ queryKey: reportKeys.daily(scope, s), queryFn: () => getDailyReport(get, s), placeholderData: keepPreviousData });
}

export function useMonthlySeries(year: number, enabled = true) {
  const { get, scope } = useReportsClient();
  return useQuery({ queryKey: reportKeys.monthly(scope, year), queryFn: () => getMonthlySeries(get, year), placeholderData: keepPreviousData, enabled });
}
