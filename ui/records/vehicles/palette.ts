import { useQuery } from '@tanstack/react-query';
import { requireGet } from '../../foundation/api/requireClient';
import { useReadClient } from '../../foundation/app/useReadClient';
import { queryKey } from '../../foundation/cache/keys';
import { formatPlate } from '../../foundation/format/plate';
import { PALETTE_FRESH_MS, PALETTE_LIST_LIMIT, paletteList } from '../../foundation/shell/paletteData';
import { joinDetail, type PaletteRecord } from '../../foundation/shell/paletteModel';
import type { PaletteSource } from '../../foundation/shell/screens';
import { demoCustomer } from '../customers/demo';
import { listVehicles, vehicleOwnerName } from './api';
import { DEMO_VEHICLES } from './demo';

export function vehicleRecord(v: { publicId: string; plate: string; brand: string; model: string; customer: string | null }): PaletteRecord {
  const brandModel = [v.brand, v.model].filter(Boolean).join(' ');
  return {
    group: 'vehicles',
    id: v.publicId,
    title: formatPlate(v.plate),
    detail: joinDetail(brandModel, v.customer),
    status: null,
    fields: [v.plate, brandModel, v.customer ?? ''],
  };
}

export const vehiclePalette: PaletteSource = {
  title: 'ARAÇLAR',
  icon: 'car',
  useRead(enabled) {
    const { get, scope } = useReadClient();
    const q = useQuery({
      queryKey: queryKey('palette-copy', scope, { list: 'vehicles' }),
      enabled: enabled && get !== null,
      staleTime: PALETTE_FRESH_MS,
      queryFn: async () => {
        const rows = await listVehicles(requireGet(get), { limit: PALETTE_LIST_LIMIT });
        return {
          records: rows.map((v) => vehicleRecord({ publicId: v.publicId, plate: v.plateNumber, brand: v.brand, model: v.model, customer: vehicleOwnerName(v) })),
          cut: rows.length >= PALETTE_LIST_LIMIT,
        };
      },
    });
    return { list: paletteList(q), retry: () => void (q.isError && q.refetch()) };
  },
  demo: () => DEMO_VEHICLES.map((v) => vehicleRecord({ ...v, customer: demoCustomer(v.customerId)?.name ?? null })),
};

/** "34 ABC 123 · Renault Clio", for a screen asked to open a sample vehicle. */
export function demoVehicleTitle(id: string): string | null {
  const v = DEMO_VEHICLES.find((x) => x.publicId === id);
  return v ? `${formatPlate(v.plate)} · ${v.brand} ${v.model}` : null;
}
