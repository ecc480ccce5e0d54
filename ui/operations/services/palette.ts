import { useQuery } from '@tanstack/react-query';
import { requireGet } from '../../foundation/api/requireClient';
import { useReadClient } from '../../foundation/app/useReadClient';
import { queryKey } from '../../foundation/cache/keys';
import { formatPlate } from '../../foundation/format/plate';
import { statusWord } from '../../foundation/format/status';
import { PALETTE_FRESH_MS, PALETTE_LIST_LIMIT, paletteList } from '../../foundation/shell/paletteData';
import { joinDetail, type PaletteRecord } from '../../foundation/shell/paletteModel';
import type { PaletteSource } from '../../foundation/shell/screens';
import { demoCustomer } from '../../records/customers/demo';
import { demoVehicle } from '../../records/vehicles/demo';
import { isPartJob, listServices } from './api';
import { DEMO_SERVICES } from './demo';
import { partJobsState, useShopFeatures } from './queries';

export function serviceRecord(s: {
  publicId: string;
  number: string;
  plate: string | null;
  customer: string | null;
  title: string;
  status: string;
  partJob: { partType: string | null; broughtBy: string | null } | null;
}): PaletteRecord {
  const detail = s.partJob ? joinDetail('Parça işi', s.partJob.partType, s.customer) : joinDetail(s.plate ? formatPlate(s.plate) : null, s.customer);
  const fields = [s.number, (s.partJob ? s.partJob.partType : s.plate) ?? '', s.customer ?? '', s.title];
  if (s.partJob) fields.push(s.partJob.broughtBy ?? '', 'Parça işi');
  return { group: 'services', id: s.publicId, title: s.number, detail, status: statusWord(s.status), fields };
}

export const servicePalette: PaletteSource = {
  title: 'SERVİSLER',
  icon: 'wrench',
  useRead(enabled) {
    const { get, scope } = useReadClient();
    const features = useShopFeatures(enabled);
    // Part jobs are listed only once the shop is known to use them, so the list is read once.
    const { settled, on: partJobs } = partJobsState(features);
    const q = useQuery({
      queryKey: queryKey('palette-copy', scope, { list: 'services', partJobs }),
      enabled: enabled && get !== null && settled,
      staleTime: PALETTE_FRESH_MS,
      queryFn: async () => {
        const page = await listServices(requireGet(get), { limit: PALETTE_LIST_LIMIT, includePartJobs: partJobs });
        return {
          records: page.items.map((s) => {
            const part = isPartJob(s);
            return serviceRecord({
              publicId: s.publicId,
              number: s.serviceNumber,
              title: s.title,
              status: s.status,
              plate: s.vehicle?.plateNumber ?? null,
              customer: part ? (s.customer?.displayName ?? null) : (s.vehicle?.customer?.fullName ?? null),
              partJob: part ? { partType: s.partType ?? null, broughtBy: s.broughtByName ?? null } : null,
            });
          }),
          cut: page.pagination.total > page.items.length,
        };
      },
    });
    return {
      list: paletteList(q),
      retry: () => {
        if (q.isError) void q.refetch();
        if (features.isError) void features.refetch();
      },
    };
  },
  demo: () =>
    DEMO_SERVICES.map((s) => {
      const v = demoVehicle(s.vehicleId);
      return serviceRecord({ ...s, partJob: null, plate: v?.plate ?? null, customer: v ? (demoCustomer(v.customerId)?.name ?? null) : null });
    }),
};

export function demoServiceTitle(id: string): string | null {
  const s = DEMO_SERVICES.find((x) => x.publicId === id);
  return s ? `${s.number} · ${s.title}` : null;
}
