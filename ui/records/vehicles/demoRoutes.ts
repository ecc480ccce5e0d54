import type { DemoRoutes } from '../../foundation/demo/demoApi';
import { conflict, customerSummary, demoId, demoNow, limitOf, liveVehicles, matches, notFound, sortBy, store, vehicleRecord } from './demoStore';
import type { Vehicle } from './api';

// A few makes of the sample catalogue; the service holds the full one.
const CATALOG: { id: string; name: string; series: { id: string; name: string; variants: [string, string, string, string, string][] }[] }[] = [
  {
    id: 'demo-mk-renault',
    name: 'Renault',
    series: [
      { id: 'demo-sr-clio', name: 'Clio', variants: [['demo-vr-clio-tce', '1.0 TCe Joy', 'Benzin', 'Manuel', 'Hatchback'], ['demo-vr-clio-dci', '1.5 dCi Touch', 'Dizel', 'Manuel', 'Hatchback']] },
      { id: 'demo-sr-megane', name: 'Megane', variants: [['demo-vr-megane-tce', '1.3 TCe Icon', 'Benzin', 'Çift Kavramalı Otomatik (DCT)', 'Sedan']] },
    ],
  },
  {
    id: 'demo-mk-fiat',
    name: 'Fiat',
    series: [{ id: 'demo-sr-egea', name: 'Egea', variants: [['demo-vr-egea-mjet', '1.3 Multijet Easy', 'Dizel', 'Manuel', 'Sedan'], ['demo-vr-egea-fire', '1.4 Fire Urban', 'Benzin', 'Manuel', 'Sedan']] }],
  },
  {
    id: 'demo-mk-toyota',
    name: 'Toyota',
    series: [{ id: 'demo-sr-corolla', name: 'Corolla', variants: [['demo-vr-corolla-hyb', '1.8 Hybrid Flame', 'Hibrit', 'CVT (Otomatik)', 'Sedan']] }],
  },
  {
    id: 'demo-mk-vw',
    name: 'Volkswagen',
    series: [{ id: 'demo-sr-passat', name: 'Passat', variants: [['demo-vr-passat-tdi', '1.6 TDI Comfortline', 'Dizel', 'Çift Kavramalı Otomatik (DCT)', 'Sedan']] }],
  },
];

const ONE = /^\/api\/vehicles\/([^/]+)$/;
const SERIES = /^\/api\/vehicle-catalog\/makes\/([^/]+)\/models$/;
const VARIANTS = /^\/api\/vehicle-catalog\/models\/([^/]+)\/variants$/;
const ACTION = /^\/api\/vehicles\/([^/]+)\/(deletion-preview|customer-reassignment\/open-work|identity|plate-change|customer-reassignment|delete|customer|restore)$/;

function find(id: string) {
  return store.vehicles.find((v) => v.publicId === id) ?? notFound();
}

function identityOf(body: Record<string, unknown>): Partial<Vehicle> {
  const make = CATALOG.find((m) => m.id === body.makeCatalogPublicId);
  const series = make?.series.find((s) => s.id === body.modelCatalogPublicId);
  const variant = series?.variants.find((v) => v[0] === body.variantCatalogPublicId);
  return {
    brand: make?.name ?? 'Bilinmeyen',
    model: series?.name ?? String(body.model ?? ''),
    makeCatalogPublicId: make?.id ?? null,
    modelCatalogPublicId: series?.id ?? null,
    variantCatalogPublicId: variant?.[0] ?? null,
    variantName: variant?.[1] ?? null,
    customVariantName: typeof body.customVariantName === 'string' ? body.customVariantName : null,
  };
}

const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);

export const vehiclesDemo: DemoRoutes = {
  get(path, query) {
    if (path === '/api/vehicles') {
      let rows = liveVehicles().filter((v) => !query.customerPublicId || v.customerId === query.customerPublicId);
      rows = rows.filter((v) => matches([v.plateNumber, `${v.brand} ${v.model}`, customerSummary(v.customerId)?.displayName], query.search));
      const keys: Record<string, (v: Vehicle) => string | number | null> = {
        plate: (v) => v.plateNumber,
        brand: (v) => `${v.brand} ${v.model}`,
        year: (v) => v.year ?? null,
        km: (v) => v.currentKm ?? null,
        owner: (v) => customerSummary(v.customerId)?.displayName ?? null,
        vin: (v) => v.vinNormalized ?? null,
      };
      return sortBy(rows, keys[query.sortBy ?? 'plate'] ?? keys.plate!, query.sortOrder).slice(0, limitOf(query)).map(vehicleRecord);
    }
    if (path === '/api/vehicle-catalog/makes') return CATALOG.filter((m) => matches([m.name], query.q)).map((m) => ({ publicId: m.id, name: m.name, matchKind: 'direct' }));
    let m = SERIES.exec(path);
    if (m) {
      const make = CATALOG.find((x) => x.id === m![1]) ?? notFound();
      return make.series.filter((s) => matches([s.name], query.q)).map((s) => ({ publicId: s.id, name: s.name, makePublicId: make.id }));
    }
    m = VARIANTS.exec(path);
    if (m) {
      for (const make of CATALOG)
        for (const s of make.series)
          if (s.id === m[1])
            return s.variants
              .filter((v) => matches([v[1]], query.q))
              .map((v) => ({ publicId: v[0], name: v[1], makePublicId: make.id, modelPublicId: s.id, fuelTypeLabel: v[2], transmissionTypeLabel: v[3], bodyTypeLabel: v[4], drivetrainLabel: 'Önden Çekiş' }));
      return notFound();
    }
    m = ACTION.exec(path);
    if (m && m[2] === 'deletion-preview') {
      const v = find(m[1]!);
      return { alreadyArchived: Boolean(v.archivedAt), deletionMode: 'PERMANENT', keepsHistory: false, services: [], quotes: [], vehicle: { publicId: v.publicId, plateNumber: v.plateNumber, makeModel: `${v.brand} ${v.model}` } };
    }
    if (m && m[2] === 'customer-reassignment/open-work') {
      find(m[1]!);
      return { serviceTotalCount: 0, services: [], quoteTotalCount: 0, quotes: [] };
    }
    m = ONE.exec(path);
    if (m) return vehicleRecord(find(m[1]!));
    return undefined;
  },
  write(method, path, body) {
    const now = demoNow();
    if (method === 'POST' && path === '/api/vehicles') {
      const plate = String(body.plateNumber);
      if (liveVehicles().some((v) => v.plateNumber === plate)) return conflict('Bu plaka bu dükkanda zaten kayıtlı.');
      const id = demoId('veh');
      const v = {
        publicId: id,
        id,
        plateNumber: plate,
        ...identityOf(body),
        year: typeof body.year === 'number' ? body.year : null,
        currentKm: typeof body.currentKm === 'number' ? body.currentKm : null,
        fuelType: text(body.fuelType),
        transmissionType: text(body.transmissionType),
        bodyType: text(body.bodyType),
        vinNormalized: text(body.vin),
        note: text(body.note),
        customer: null,
        customerId: String(body.customerPublicId),
        archivedAt: null,
        lastServiceAt: null,
        shopId: 'demo-shop',
        createdAt: now,
        updatedAt: now,
      } as Vehicle;
      store.vehicles.unshift(v);
      return vehicleRecord(v);
    }
    let m = ONE.exec(path);
    if (method === 'PATCH' && m) {
      const v = find(m[1]!);
      Object.assign(v, identityOf(body), { fuelType: text(body.fuelType), transmissionType: text(body.transmissionType), bodyType: text(body.bodyType), note: text(body.note), updatedAt: now });
      if ('year' in body) v.year = typeof body.year === 'number' ? body.year : null;
      return vehicleRecord(v);
    }
    m = ACTION.exec(path);
    if (!m) return undefined;
    const v = find(m[1]!);
    switch (m[2]) {
      case 'identity':
        v.vinNormalized = text(body.vin);
        break;
      case 'plate-change':
        if (body.plateNumber === v.plateNumber) return conflict('Plaka zaten bu değerde.', 'VEHICLE_PLATE_UNCHANGED');
        if (liveVehicles().some((x) => x.plateNumber === body.plateNumber)) return conflict('Bu plaka bu dükkanda zaten kayıtlı.');
        v.plateNumber = String(body.plateNumber);
        break;
      case 'customer-reassignment':
      case 'customer':
        v.customerId = String(body.customerPublicId);
        break;
      case 'delete':
        v.deletedAt = now;
        return { deletedQuoteCount: 0, deletedServiceCount: 0, deletionMode: 'PERMANENT', keepsHistory: false, vehiclePublicId: v.publicId };
      case 'restore':
        v.deletedAt = null;
        v.archivedAt = null;
        break;
      default:
        return undefined;
    }
    v.updatedAt = now;
    return vehicleRecord(v);
  },
};
