import { hasPermission, type Membership } from '../../foundation/api/me';

export interface MaintenanceAccess {
  list: boolean;
  /** Create a period and log a contact. */
  write: boolean;
  /** Change the due day and close: not a mechanic's call. */
  manage: boolean;
  start: boolean;
  customer: boolean;
  vehicle: boolean;
}

export const NO_MAINTENANCE_ACCESS: MaintenanceAccess = { list: false, write: false, manage: false, start: false, customer: false, vehicle: false };
export const FULL_MAINTENANCE_ACCESS: MaintenanceAccess = { list: true, write: true, manage: true, start: true, customer: true, vehicle: true };

/** A missing or inactive membership gives nothing. */
export function maintenanceAccess(m: Membership | null | undefined): MaintenanceAccess {
  if (!m) return NO_MAINTENANCE_ACCESS;
  const can = (w: string) => hasPermission(m, w);
  const write = can('REMINDER_UPDATE_STATUS');
  return {
    list: can('REMINDER_LIST_ALL'),
    write,
    manage: write && m.role !== 'MECHANIC',
    start: can('SERVICE_CREATE'),
    customer: can('CUSTOMER_LIST_ALL'),
    vehicle: can('VEHICLE_LIST_ALL'),
  };
}
