import { useQuery } from '@tanstack/react-query';
import { useRecordClients } from './clients';
import { queryKey } from '../../foundation/cache/keys';
import { listQuotes } from '../../operations/quotes/api';
import { listServices } from '../../operations/services/api';
import { getCustomer, getReceivablesSummary, listCustomers, listCustomerUnpaid, listCustomerVehicles, type CustomerListParams, type OutstandingPage } from './api';
import { nextUnpaidOffset } from './rules';

export const customerKeys = {
  list: (scope: string, p: CustomerListParams) => queryKey('customers', scope, { ...p }),
  one: (scope: string, id: string) => queryKey('customer', scope, { id }),
  vehicles: (scope: string, id: string) => queryKey('customer-vehicles', scope, { id }),
  receivables: (scope: string, search: string) => queryKey('customer-receivables', scope, { search }),
  services: (scope: string, id: string) => queryKey('customer-services', scope, { id }),
  quotes: (scope: string, id: string) => queryKey('customer-quotes', scope, { id }),
  unpaid: (scope: string, id: string) => queryKey('customer-unpaid', scope, { id }),
};

export function useCustomerList(params: CustomerListParams, enabled = true) {
  const { get, scope } = useRecordClients();
  return useQuery({
    queryKey: customerKeys.list(scope, params),
    queryFn: () => listCustomers(get, params),
    enabled: enabled,
    placeholderData: (previous) => previous,
  });
}

export function useCustomer(id: string | null, enabled = true) {
  const { get, scope } = useRecordClients();
  return useQuery({
    queryKey: customerKeys.one(scope, id ?? ''),
    queryFn: () => getCustomer(get, id!),
    enabled: enabled && id !== null,
    retry: false,
  });
}

export function useCustomerVehicles(id: string | null, enabled = true) {
  const { get, scope } = useRecordClients();
  return useQuery({
    queryKey: customerKeys.vehicles(scope, id ?? ''),
    queryFn: () => listCustomerVehicles(get, id!),
    enabled: enabled && id !== null,
  });
}

export function useReceivables(search: string, enabled: boolean) {
  const { get, scope } = useRecordClients();
  return useQuery({
    queryKey: customerKeys.receivables(scope, search),
    queryFn: () => getReceivablesSummary(get, search),
    enabled: enabled,
    placeholderData: (previous) => previous,
  });
}

export function useCustomerServices(id: string | null, enabled: boolean) {
  const { get, scope } = useRecordClients();
  return useQuery({
    queryKey: customerKeys.services(scope, id ?? ''),
    queryFn: () => listServices(get, { customerPublicId: id!, limit: 100, sortBy: 'date', sortOrder: 'desc' }),
    enabled: enabled && id !== null,
  });
}

export function useCustomerQuotes(id: string | null, enabled: boolean) {
  const { get, scope } = useRecordClients();
  return useQuery({
    queryKey: customerKeys.quotes(scope, id ?? ''),
    queryFn: () => listQuotes(get, { customerPublicId: id! }),
    enabled: enabled && id !== null,
  });
}

/** Every unpaid page the summary needs, read one after another. */
export async function readAllUnpaid(read: (offset: number) => Promise<OutstandingPage>): Promise<{ remaining: number[]; total: number }> {
  const pages: { count: number; total: number }[] = [];
  const remaining: number[] = [];
  let total = 0;
  for (let offset = nextUnpaidOffset(pages); offset !== null; offset = nextUnpaidOffset(pages)) {
    const page = await read(offset);
    pages.push({ count: page.items.length, total: page.pagination.total });
    total = page.pagination.total;
    for (const row of page.items) remaining.push(row.remainingAmountCents);
  }
  return { remaining, total };
}

export function useCustomerUnpaid(id: string | null, enabled: boolean) {
  const { get, scope } = useRecordClients();
  return useQuery({
    queryKey: customerKeys.unpaid(scope, id ?? ''),
    queryFn: () => readAllUnpaid((offset) => listCustomerUnpaid(get, id!, offset)),
    enabled: enabled && id !== null,
  });
}
