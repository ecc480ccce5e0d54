import { useWriteAction } from '../../foundation/app/useWriteAction';
import { useRecordClients } from '../customers/clients';
import {
  changePlate,
  createVehicle,
  deleteVehicle,
  linkCustomer,
  reassignOwner,
  restoreVehicle,
  setVehicleVin,
  updateVehicle,
  type CreateVehicleBody,
  type OwnerReason,
  type PlateReason,
} from './writes';

export function useCreateVehicle() {
  const { write } = useRecordClients();
  return useWriteAction({ mutationFn: (body: CreateVehicleBody) => createVehicle(write, body) });
}

export function useRestoreVehicle() {
  const { write } = useRecordClients();
  return useWriteAction({ mutationFn: (id: string) => restoreVehicle(write, id) });
}

export function useUpdateVehicle() {
  const { write } = useRecordClients();
  return useWriteAction({
    mutationFn: (v: { id: string; body: Record<string, unknown> }) => updateVehicle(write, v.id, v.body),
  });
}

export function useSetVin() {
  const { write } = useRecordClients();
  return useWriteAction({ mutationFn: (v: { id: string; vin: string }) => setVehicleVin(write, v.id, v.vin) });
}

export function useChangePlate() {
  const { write } = useRecordClients();
  return useWriteAction({ mutationFn: (v: { id: string; plate: string; reason: PlateReason | null }) => changePlate(write, v.id, v.plate, v.reason) });
}

export function useReassignOwner() {
  const { write } = useRecordClients();
  return useWriteAction({ mutationFn: (v: { id: string; customer: string; reason: OwnerReason }) => reassignOwner(write, v.id, v.customer, v.reason) });
}

export function useLinkCustomer() {
  const { write } = useRecordClients();
  return useWriteAction({ mutationFn: (v: { id: string; customer: string }) => linkCustomer(write, v.id, v.customer) });
}

export function useDeleteVehicle() {
  const { write } = useRecordClients();
  return useWriteAction({ mutationFn: (v: { id: string; body: Record<string, unknown> }) => deleteVehicle(write, v.id, v.body) });
}
