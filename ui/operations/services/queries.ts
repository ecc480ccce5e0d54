import { useQuery, type UseQueryResult } from '@tanstack/react-query';
import { getShopFeatures, type ShopFeatures } from '../../foundation/api/shopFeatures';
import { requireGet } from '../../foundation/api/requireClient';
import { useReadClient } from '../../foundation/app/useReadClient';
import { queryKey } from '../../foundation/cache/keys';
import { listServices, type ServiceListParams } from './api';

const FEATURES_FRESH_MS = 10_000;

export const serviceKeys = {
  list: (scope: string, p: ServiceListParams) => queryKey('services', scope, { ...p }),
  features: (scope: string) => queryKey('shop-features', scope),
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
