import { requireGet } from '../api/requireClient';
import { useQuery, type UseQueryResult } from '@tanstack/react-query';
import { useMemo } from 'react';
import { queryKey } from '../cache/keys';
import { useScope } from '../app/hooks';
import { useServices } from '../app/services';
import { demoPaletteLists } from '../demo/palette';
import { customerTitle, listCustomers } from '../../records/customers/api';
import { listVehicles, vehicleOwnerName } from '../../records/vehicles/api';
import { isPartJob, listServices } from '../../operations/services/api';
import { listQuotes } from '../../operations/quotes/api';
import { partJobsState, useShopFeatures } from '../../operations/services/queries';
import { customerRecord, quoteRecord, serviceRecord, vehicleRecord, type PaletteGroupId, type PaletteList, type PaletteRecord } from './paletteModel';

const PALETTE_FRESH_MS = 60_000;
const LIST_LIMIT = 100;

interface Read {
  records: PaletteRecord[];
  cut: boolean;
}

function toList(q: UseQueryResult<Read>): PaletteList {
  if (q.data) return { state: 'ready', records: q.data.records, cut: q.data.cut };
  return { state: q.isError ? 'error' : 'loading', records: [], cut: false };
}

/** The palette's four lists, read on first use and kept a minute. */
export function usePaletteLists(enabled: boolean): { lists: Record<PaletteGroupId, PaletteList>; retry: () => void } {
  const { apiGet } = useServices();
  const scope = useScope();
  const live = enabled && apiGet !== null;
  const key = (list: string, extra: Record<string, boolean> = {}) => queryKey('palette-copy', scope, { list, ...extra });

  const customers = useQuery<Read>({
    queryKey: key('customers'),
    enabled: live,
    staleTime: PALETTE_FRESH_MS,
    queryFn: async () => {
      const rows = await listCustomers(requireGet(apiGet), { limit: LIST_LIMIT });
      return { records: rows.map((c) => customerRecord({ publicId: c.publicId, name: customerTitle(c), phone: c.phone })), cut: rows.length >= LIST_LIMIT };
    },
  });
  const vehicles = useQuery<Read>({
    queryKey: key('vehicles'),
    enabled: live,
    staleTime: PALETTE_FRESH_MS,
    queryFn: async () => {
      const rows = await listVehicles(requireGet(apiGet), { limit: LIST_LIMIT });
      return {
        records: rows.map((v) => vehicleRecord({ publicId: v.publicId, plate: v.plateNumber, brand: v.brand, model: v.model, customer: vehicleOwnerName(v) })),
        cut: rows.length >= LIST_LIMIT,
      };
    },
  });
  const features = useShopFeatures(live);
  const { settled: featureSettled, on: partJobs } = partJobsState(features);
  const services = useQuery<Read>({
    queryKey: key('services', { partJobs }),
    enabled: live && featureSettled,
    staleTime: PALETTE_FRESH_MS,
    queryFn: async () => {
      const page = await listServices(requireGet(apiGet), { limit: LIST_LIMIT, includePartJobs: partJobs });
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
  const quotes = useQuery<Read>({
    queryKey: key('quotes'),
    enabled: live,
    staleTime: PALETTE_FRESH_MS,
    queryFn: async () => {
      const rows = await listQuotes(requireGet(apiGet), {});
      return {
        records: rows.map((q) =>
          quoteRecord({ publicId: q.publicId, number: q.quoteNumber, status: q.status, plate: q.vehiclePlateSnapshot, customer: q.customerNameSnapshot }),
        ),
        cut: false,
      };
    },
  });

  const demo = useMemo(() => (apiGet === null ? demoPaletteLists() : null), [apiGet]);
  if (demo) return { lists: demo, retry: () => undefined };
  const all = { customers, vehicles, services, quotes };
  return {
    lists: { customers: toList(customers), vehicles: toList(vehicles), services: toList(services), quotes: toList(quotes) },
    retry: () => {
      for (const q of Object.values(all)) if (q.isError) void q.refetch();
      if (features.isError) void features.refetch();
    },
  };
}
