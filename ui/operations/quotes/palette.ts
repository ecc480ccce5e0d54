import { useQuery } from '@tanstack/react-query';
import { requireGet } from '../../foundation/api/requireClient';
import { useReadClient } from '../../foundation/app/useReadClient';
import { queryKey } from '../../foundation/cache/keys';
import { formatPlate } from '../../foundation/format/plate';
import { statusWord } from '../../foundation/format/status';
import { PALETTE_FRESH_MS, paletteList } from '../../foundation/shell/paletteData';
import { joinDetail, type PaletteRecord } from '../../foundation/shell/paletteModel';
import type { PaletteSource } from '../../foundation/shell/screens';
import { demoCustomer } from '../../records/customers/demo';
import { demoVehicle } from '../../records/vehicles/demo';
import { listQuotes } from './api';
import { DEMO_QUOTES } from './demo';

export function quoteRecord(q: { publicId: string; number: string; plate: string | null; customer: string | null; status: string }): PaletteRecord {
  return {
    group: 'quotes',
    id: q.publicId,
    title: q.number,
    detail: joinDetail(q.plate ? formatPlate(q.plate) : null, q.customer),
    status: statusWord(q.status),
    fields: [q.number, q.plate ?? '', q.customer ?? ''],
  };
}

export const quotePalette: PaletteSource = {
  title: 'TEKLİFLER',
  icon: 'quote',
  useRead(enabled) {
    const { get, scope } = useReadClient();
    const q = useQuery({
      queryKey: queryKey('palette-copy', scope, { list: 'quotes' }),
      enabled: enabled && get !== null,
      staleTime: PALETTE_FRESH_MS,
      queryFn: async () => {
        const rows = await listQuotes(requireGet(get), {});
        return {
          records: rows.map((x) => quoteRecord({ publicId: x.publicId, number: x.quoteNumber, status: x.status, plate: x.vehiclePlateSnapshot, customer: x.customerNameSnapshot })),
          cut: false,
        };
      },
    });
    return { list: paletteList(q), retry: () => void (q.isError && q.refetch()) };
  },
  demo: () =>
    DEMO_QUOTES.map((x) => {
      const v = demoVehicle(x.vehicleId);
      return quoteRecord({ publicId: x.publicId, number: x.number, status: x.status, plate: v?.plate ?? null, customer: v ? (demoCustomer(v.customerId)?.name ?? null) : null });
    }),
};

export function demoQuoteTitle(id: string): string | null {
  return DEMO_QUOTES.find((x) => x.publicId === id)?.number ?? null;
}
