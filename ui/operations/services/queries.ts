import { keepPreviousData, useInfiniteQuery, useQuery, type UseQueryResult } from '@tanstack/react-query';
import { getShopFeatures, type ShopFeatures } from '../../foundation/api/shopFeatures';
import { requireGet } from '../../foundation/api/requireClient';
import { useReadClient } from '../../foundation/app/useReadClient';
import { queryKey } from '../../foundation/cache/keys';
import { NEVER_CACHED } from '../../foundation/cache/queryClient';
import { getService, listActiveServicesForVehicle, listRecentPartTypes, listServices, type ServiceListParams } from './api';
import { nextOffset } from './listModel';

const FEATURES_FRESH_MS = 10_000;

export const serviceKeys = {
  list: (scope: string, p: ServiceListParams) => queryKey('services', scope, { ...p }),
  pages: (scope: string, p: ServiceListParams) => queryKey('services', scope, { paged: true, ...p }),
  one: (scope: string, id: string) => queryKey('service', scope, { id }),
  active: (scope: string, vehicle: string) => queryKey('services-active', scope, { vehicle }),
  features: (scope: string) => queryKey('shop-features', scope),
  partTypes: (scope: string) => queryKey('part-types', scope),
};

export function useShopFeatures(enabled = true) {
  const { get, scope } = useReadClient();
  return useQuery({
    queryKey: serviceKeys.features(scope),
    queryFn: () => getShopFeatures(requireGet(get)),
    staleTime: FEATURES_FRESH_MS,
    enabled: enabled && get !== null,
  });
}

/** Part jobs count as on only after a first-attempt success that said so; off while unknown. */
export function partJobsState(f: UseQueryResult<ShopFeatures>): { settled: boolean; on: boolean } {
  return { settled: f.isSuccess || f.isError, on: f.isSuccess && f.failureCount === 0 && f.data.partJobsEnabled };
}

export function useServiceList(params: ServiceListParams) {
  const { get, scope } = useReadClient();
  return useQuery({
    queryKey: serviceKeys.list(scope, params),
    queryFn: () => listServices(requireGet(get), params),
    enabled: get !== null,
    placeholderData: (previous) => previous,
  });
}

/** The paged list; while a new filter loads, the previous rows stay on screen. */
export function useServicePages(params: ServiceListParams, enabled = true) {
  const { get, scope } = useReadClient();
  return useInfiniteQuery({
    queryKey: serviceKeys.pages(scope, params),
    queryFn: ({ pageParam }) => listServices(requireGet(get), { ...params, offset: pageParam }),
    initialPageParam: 0,
    getNextPageParam: (_last, pages) => nextOffset(pages),
    enabled: enabled && get !== null,
    placeholderData: keepPreviousData,
  });
}

export function useService(id: string | null) {
  const { get, scope } = useReadClient();
  return useQuery({
    queryKey: serviceKeys.one(scope, id ?? ''),
    queryFn: () => getService(requireGet(get), id!),
    enabled: get !== null && id !== null,
  });
}

/** Whether a vehicle already has a visit open; asked fresh every time, never from memory. */
export function useActiveServices(vehiclePublicId: string | null) {
  const { get, scope } = useReadClient();
  return useQuery({
    queryKey: serviceKeys.active(scope, vehiclePublicId ?? ''),
    queryFn: () => listActiveServicesForVehicle(requireGet(get), vehiclePublicId!),
    enabled: get !== null && vehiclePublicId !== null,
    retry: false,
    ...NEVER_CACHED,
  });
}

export function useRecentPartTypes() {
  const { get, scope } = useReadClient();
  return useQuery({ queryKey: serviceKeys.partTypes(scope), queryFn: () => listRecentPartTypes(requireGet(get)), enabled: get !== null });
}
