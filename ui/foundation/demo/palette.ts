import { customerRecord, quoteRecord, serviceRecord, vehicleRecord, type PaletteGroupId, type PaletteList } from '../shell/paletteModel';
import { DEMO_CUSTOMERS, DEMO_QUOTES, DEMO_SERVICES, DEMO_VEHICLES, demoCustomer, demoVehicle } from './data';

function ownerOf(vehicleId: string): { plate: string | null; customer: string | null } {
  const v = demoVehicle(vehicleId);
  return { plate: v?.plate ?? null, customer: v ? (demoCustomer(v.customerId)?.name ?? null) : null };
}

/** The sample workshop as the palette's four lists. */
export function demoPaletteLists(): Record<PaletteGroupId, PaletteList> {
  const ready = (records: PaletteList['records']): PaletteList => ({ state: 'ready', records, cut: false });
  return {
    customers: ready(DEMO_CUSTOMERS.map((c) => customerRecord({ publicId: c.publicId, name: c.name, phone: c.phone }))),
    vehicles: ready(
      DEMO_VEHICLES.map((v) =>
        vehicleRecord({ publicId: v.publicId, plate: v.plate, brand: v.brand, model: v.model, customer: demoCustomer(v.customerId)?.name ?? null }),
      ),
    ),
    services: ready(
      DEMO_SERVICES.map((s) => serviceRecord({ publicId: s.publicId, number: s.number, title: s.title, status: s.status, partJob: null, ...ownerOf(s.vehicleId) })),
    ),
    quotes: ready(DEMO_QUOTES.map((q) => quoteRecord({ publicId: q.publicId, number: q.number, status: q.status, ...ownerOf(q.vehicleId) }))),
  };
}
