import { formatPlate } from '../../foundation/format/plate';
import { isPartJob, type Service } from '../services/api';

/** The plate, or a part job's part type, as panel subtitles name the record. */
export function plateOf(r: Service): string {
  if (isPartJob(r)) return r.partType?.trim() || '—';
  return r.vehicle?.plateNumber ? formatPlate(r.vehicle.plateNumber) : '—';
}

export function customerOf(r: Service): string {
  if (isPartJob(r)) return r.customer?.displayName ?? '—';
  return r.vehicle?.customer?.fullName?.trim() || '—';
}
