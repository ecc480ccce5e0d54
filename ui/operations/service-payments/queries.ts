import { useQuery } from '@tanstack/react-query';
import { useScope } from '../../foundation/app/hooks';
import { queryKey } from '../../foundation/cache/keys';
import { NEVER_CACHED } from '../../foundation/cache/queryClient';
import { useServiceClients } from '../service-amounts/clients';
import { getServicePayments } from './api';

export const paymentKeys = {
  state: (scope: string, id: string) => queryKey('service-payments', scope, { id }),
};

/** The payment state of one service; read fresh every time, never from memory. */
export function usePaymentState(id: string, enabled = true) {
  const { get } = useServiceClients();
  const scope = useScope();
  return useQuery({
    queryKey: paymentKeys.state(scope, id),
    queryFn: () => getServicePayments(get, id),
    enabled,
    ...NEVER_CACHED,
  });
}
