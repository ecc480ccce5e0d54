import { useQuery } from '@tanstack/react-query';
import { queryKey } from '../../foundation/cache/keys';
import { useRecordClients } from '../customers/clients';
import { getMaintenancePeriod, listMaintenancePeriods, type PeriodScope } from './api';

const FRESH_MS = 30_000;

export const maintenanceKeys = {
  family: 'maintenance',
  list: (scope: string, which: PeriodScope) => queryKey('maintenance', scope, { which }),
  one: (scope: string, id: string) => queryKey('maintenance', scope, { id }),
};

/** The home screen reads the same active list, so both share one cached answer. */
export function usePeriodList(which: PeriodScope, enabled = true) {
  const { get, scope } = useRecordClients();
  return useQuery({
    queryKey: maintenanceKeys.list(scope, which),
    queryFn: () => listMaintenancePeriods(get, which),
    staleTime: FRESH_MS,
    enabled,
    placeholderData: (previous) => previous,
  });
}

export function usePeriod(id: string | null) {
  const { get, scope } = useRecordClients();
  return useQuery({
    queryKey: maintenanceKeys.one(scope, id ?? ''),
    queryFn: () => getMaintenancePeriod(get, id!),
    enabled: id !== null,
    retry: false,
  });
}
