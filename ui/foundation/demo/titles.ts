import { formatPlate } from '../format/plate';
import { DEMO_CUSTOMERS, DEMO_QUOTES, DEMO_SERVICES, DEMO_VEHICLES } from './data';

/** The title of a sample record, for screens that show which record was asked for. */
export function demoRecordTitle(id: string | null): string | null {
  if (!id) return null;
  const c = DEMO_CUSTOMERS.find((x) => x.publicId === id);
  if (c) return c.name;
  const v = DEMO_VEHICLES.find((x) => x.publicId === id);
  if (v) return `${formatPlate(v.plate)} · ${v.brand} ${v.model}`;
  const s = DEMO_SERVICES.find((x) => x.publicId === id);
  if (s) return `${s.number} · ${s.title}`;
  const q = DEMO_QUOTES.find((x) => x.publicId === id);
  return q ? q.number : null;
}
