import { useQuery } from '@tanstack/react-query';
import { requireGet } from '../../foundation/api/requireClient';
import { useReadClient } from '../../foundation/app/useReadClient';
import { queryKey } from '../../foundation/cache/keys';
import { listCustomers, type CustomerListParams } from './api';

export const customerKeys = {
  list: (scope: string, p: CustomerListParams) => queryKey('customers', scope, { ...p }),
};

export function useCustomerList(params: CustomerListParams) {
  const { get, scope } = useReadClient();
  return useQuery({
    queryKey: customerKeys.list(scope, params),
    queryFn: () => listCustomers(requireGet(get), params),
    enabled: get !== null,
    placeholderData: (previous) => previous,
  });
}
