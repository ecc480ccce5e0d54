import { useRecordClients } from './clients';
import { useWriteAction } from '../../foundation/app/useWriteAction';
import { archiveCustomer, createCustomer, restoreCustomer, updateCustomer, type CreateCustomerBody, type UpdateCustomerBody } from './writes';

export function useCreateCustomer() {
  const { write } = useRecordClients();
  return useWriteAction({ mutationFn: (body: CreateCustomerBody) => createCustomer(write, body) });
}

export function useUpdateCustomer() {
  const { write } = useRecordClients();
  return useWriteAction({ mutationFn: (v: { id: string; body: UpdateCustomerBody }) => updateCustomer(write, v.id, v.body) });
}

export function useArchiveCustomer() {
  const { write } = useRecordClients();
  return useWriteAction({ mutationFn: (id: string) => archiveCustomer(write, id) });
}

export function useRestoreCustomer() {
  const { write } = useRecordClients();
  return useWriteAction({ mutationFn: (id: string) => restoreCustomer(write, id) });
}
