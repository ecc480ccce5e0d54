import { useQuery } from '@tanstack/react-query';
import { requireGet } from '../../foundation/api/requireClient';
import { useReadClient } from '../../foundation/app/useReadClient';
import { queryKey } from '../../foundation/cache/keys';
import { PALETTE_FRESH_MS, PALETTE_LIST_LIMIT, paletteList } from '../../foundation/shell/paletteData';
import type { PaletteRecord } from '../../foundation/shell/paletteModel';
import type { PaletteSource } from '../../foundation/shell/screens';
import { customerTitle, listCustomers } from './api';
import { DEMO_CUSTOMERS } from './demo';

export function customerRecord(c: { publicId: string; name: string; phone: string | null }): PaletteRecord {
  const fields = [c.name];
  if (c.phone) {
    fields.push(c.phone);
    // Owners type numbers the national way ("0532 …"); the service stores "+90532…".
    if (c.phone.startsWith('+90')) fields.push(`0${c.phone.slice(3)}`);
  }
  return { group: 'customers', id: c.publicId, title: c.name, detail: c.phone ?? '', status: null, fields };
}

export const customerPalette: PaletteSource = {
  title: 'MÜŞTERİLER',
  icon: 'users',
  useRead(enabled) {
    const { get, scope } = useReadClient();
    const q = useQuery({
      queryKey: queryKey('palette-copy', scope, { list: 'customers' }),
      enabled: enabled && get !== null,
      staleTime: PALETTE_FRESH_MS,
      queryFn: async () => {
        const rows = await listCustomers(requireGet(get), { limit: PALETTE_LIST_LIMIT });
        return { records: rows.map((c) => customerRecord({ publicId: c.publicId, name: customerTitle(c), phone: c.phone })), cut: rows.length >= PALETTE_LIST_LIMIT };
      },
    });
    return { list: paletteList(q), retry: () => void (q.isError && q.refetch()) };
  },
  demo: () => DEMO_CUSTOMERS.map((c) => customerRecord(c)),
};
