import { useQuery } from '@tanstack/react-query';
import { requireGet } from '../../foundation/api/requireClient';
import { useReadClient } from '../../foundation/app/useReadClient';
import { queryKey } from '../../foundation/cache/keys';
import { listVehicles, type VehicleListParams } from './api';

export const vehicleKeys = {
  list: (scope: string, p: VehicleListParams) => queryKey('vehicles', scope, { ...p }),
};

export function useVehicleList(params: VehicleListParams) {
  const { get, scope } = useReadClient();
  return useQuery({
    queryKey: vehicleKeys.list(scope, params),
    queryFn: () => listVehicles(requireGet(get), params),
    enabled: get !== null,
    placeholderData: (previous) => previous,
  });
}
