import { useQuery } from '@tanstack/react-query';
import { queryKey } from '../../foundation/cache/keys';
import { NEVER_CACHED } from '../../foundation/cache/queryClient';
import { listQuotes } from '../../operations/quotes/api';
import { listServices } from '../../operations/services/api';
import { useRecordClients } from '../customers/clients';
import { getBusinessRules, getDeletionPreview, getOpenWork, getVehicle, listMakes, listSeries, listVariants, listVehicles, type VehicleListParams } from './api';

const CATALOG_FRESH_MS = 5 * 60_000;

export const vehicleKeys = {
  list: (scope: string, p: VehicleListParams) => queryKey('vehicles', scope, { ...p }),
  one: (scope: string, id: string) => queryKey('vehicle', scope, { id }),
  makes: (scope: string, q: string) => queryKey('catalog-makes', scope, { q }),
  series: (scope: string, make: string, q: string) => queryKey('catalog-series', scope, { make, q }),
  variants: (scope: string, series: string, q: string) => queryKey('catalog-variants', scope, { series, q }),
  rules: (scope: string) => queryKey('business-rules', scope),
  preview: (scope: string, id: string) => queryKey('vehicle-deletion-preview', scope, { id }),
  openWork: (scope: string, id: string) => queryKey('vehicle-open-work', scope, { id }),
  history: (scope: string, id: string) => queryKey('vehicle-history', scope, { id }),
  quotes: (scope: string, id: string) => queryKey('vehicle-quotes', scope, { id }),
};

export function useVehicleList(params: VehicleListParams, enabled = true) {
  const { get, scope } = useRecordClients();
  return useQuery({
    queryKey: vehicleKeys.list(scope, params),
    queryFn: () => listVehicles(get, params),
    enabled,
    placeholderData: (previous) => previous,
  });
}

export function useVehicle(id: string | null) {
  const { get, scope } = useRecordClients();
  return useQuery({ queryKey: vehicleKeys.one(scope, id ?? ''), queryFn: () => getVehicle(get, id!), enabled: id !== null, retry: false });
}

export function useMakes(q: string, enabled: boolean) {
  const { get, scope } = useRecordClients();
  return useQuery({ queryKey: vehicleKeys.makes(scope, q), queryFn: () => listMakes(get, q), enabled, staleTime: CATALOG_FRESH_MS, retry: false });
}

export function useSeries(makeId: string | null, q: string, enabled: boolean) {
  const { get, scope } = useRecordClients();
  return useQuery({
    queryKey: vehicleKeys.series(scope, makeId ?? '', q),
    queryFn: () => listSeries(get, makeId!, q),
    enabled: enabled && makeId !== null,
    staleTime: CATALOG_FRESH_MS,
    retry: false,
  });
}

export function useVariants(seriesId: string | null, q: string, enabled: boolean) {
  const { get, scope } = useRecordClients();
  return useQuery({
    queryKey: vehicleKeys.variants(scope, seriesId ?? '', q),
    queryFn: () => listVariants(get, seriesId!, q),
    enabled: enabled && seriesId !== null,
    staleTime: CATALOG_FRESH_MS,
    retry: false,
  });
}

export function useBusinessRules() {
  const { get, scope } = useRecordClients();
  return useQuery({ queryKey: vehicleKeys.rules(scope), queryFn: () => getBusinessRules(get), retry: false });
}

/** The write that follows must match the server, so these two are never served from memory. */
export function useDeletionPreview(id: string) {
  const { get, scope } = useRecordClients();
  return useQuery({ queryKey: vehicleKeys.preview(scope, id), queryFn: () => getDeletionPreview(get, id), retry: false, ...NEVER_CACHED });
}

export function useOpenWork(id: string) {
  const { get, scope } = useRecordClients();
  return useQuery({ queryKey: vehicleKeys.openWork(scope, id), queryFn: () => getOpenWork(get, id), retry: false, ...NEVER_CACHED });
}

export function useVehicleHistory(id: string | null, enabled: boolean) {
  const { get, scope } = useRecordClients();
  return useQuery({
    queryKey: vehicleKeys.history(scope, id ?? ''),
    queryFn: () => listServices(get, { vehiclePublicId: id!, limit: 100, sortBy: 'date', sortOrder: 'desc' }),
    enabled: enabled && id !== null,
  });
}

export function useVehicleQuotes(id: string | null, enabled: boolean) {
  const { get, scope } = useRecordClients();
  return useQuery({ queryKey: vehicleKeys.quotes(scope, id ?? ''), queryFn: () => listQuotes(get, { vehiclePublicId: id! }), enabled: enabled && id !== null });
}
