import { fail } from '../../foundation/api/problem';
import type { QueryRecord } from '../../foundation/api/request';
import { searchForm, trLower } from '../../foundation/format/text';
import type { Customer } from '../customers/api';
import { DEMO_CUSTOMERS } from '../customers/demo';
import type { Vehicle } from './api';
import { DEMO_VEHICLES } from './demo';

// The sample workshop's customers and vehicles as full records, changed in memory by the demo
// writes so a form outside the program behaves as it does against the service.

const CREATED = '2026-01-05T09:00:00.000Z';
let counter = 0;
export const demoId = (prefix: string) => `demo-${prefix}-n${++counter}`;
export const demoNow = () => new Date().toISOString();

const SAMPLE_DETAILS: Record<string, Partial<Vehicle>> = {
  'demo-veh-1': { variantName: '1.0 TCe Joy', fuelType: 'BENZIN', transmissionType: 'Manuel', bodyType: 'Hatchback', currentKm: 86_420 },
  'demo-veh-2': { variantName: '1.3 Multijet Easy', fuelType: 'DIZEL', transmissionType: 'Manuel', bodyType: 'Sedan', currentKm: 54_210 },
  'demo-veh-3': { variantName: '2.0 EcoBlue 350L', fuelType: 'DIZEL', transmissionType: 'Manuel', bodyType: 'Other', currentKm: 212_000 },
  'demo-veh-4': { variantName: '1.8 Hybrid Flame X-Pack', fuelType: 'HIBRIT', transmissionType: 'CVT (Otomatik)', bodyType: 'Sedan', currentKm: 61_300 },
  'demo-veh-5': { variantName: '1.6 TDI Comfortline', fuelType: 'DIZEL', transmissionType: 'Çift Kavramalı Otomatik (DCT)', bodyType: 'Sedan', currentKm: 148_900 },
  'demo-veh-6': { variantName: '316 CDI', fuelType: 'DIZEL', transmissionType: 'Manuel', bodyType: 'Other', currentKm: 95_000 },
};

export const store: { customers: Customer[]; vehicles: (Vehicle & { deletedAt?: string | null })[] } = {
  customers: DEMO_CUSTOMERS.map((c) => ({
    publicId: c.publicId,
    customerType: c.kind,
    displayName: c.name,
    fullName: c.kind === 'INDIVIDUAL' ? c.name : null,
    institutionName: c.kind === 'CORPORATE' ? c.name : null,
    phone: c.phone,
    taxIdentityNumber: c.kind === 'CORPORATE' ? '0123456789' : null,
    note: null,
    lastServiceAt: null,
    pendingPaymentCents: 0,
    isArchived: false,
    archivedAt: null,
    deletedAt: null,
    source: 'VELMORA',
    id: c.publicId,
    shopId: 'demo-shop',
    createdAt: CREATED,
    updatedAt: CREATED,
  })),
  vehicles: DEMO_VEHICLES.map((v) => ({
    publicId: v.publicId,
    plateNumber: v.plate,
    brand: v.brand,
    model: v.model,
    year: v.year,
    customer: null,
    customerId: v.customerId,
    vinNormalized: null,
    note: null,
    archivedAt: null,
    lastServiceAt: null,
    id: v.publicId,
    shopId: 'demo-shop',
    createdAt: CREATED,
    updatedAt: CREATED,
    ...SAMPLE_DETAILS[v.publicId],
  })),
};

export function customerSummary(id: string | null | undefined): Vehicle['customer'] {
  const c = store.customers.find((x) => x.publicId === id);
  if (!c) return null;
  return { publicId: c.publicId, fullName: c.fullName, phone: c.phone, displayName: c.displayName, customerType: c.customerType, institutionName: c.institutionName, note: c.note ?? null, id: c.publicId };
}

export function liveVehicles(): (Vehicle & { deletedAt?: string | null })[] {
  return store.vehicles.filter((v) => !v.deletedAt && !v.archivedAt);
}

export function vehicleRecord(v: Vehicle & { deletedAt?: string | null }): Vehicle {
  const { deletedAt: _d, ...rest } = v;
  return { ...rest, customer: customerSummary(v.customerId) };
}

export const notFound = () => fail({ kind: 'http', status: 404, message: 'Kayıt bulunamadı.', detail: 'Kayıt bulunamadı.' });
export const conflict = (detail: string, code?: string) => fail({ kind: 'http', status: 409, message: detail, detail, ...(code ? { code } : {}) });

export function matches(fields: (string | null | undefined)[], q: string | null | undefined): boolean {
  const s = searchForm(q ?? '');
  return s === '' || fields.some((f) => searchForm(f ?? '').includes(s));
}

export function sortBy<T>(rows: T[], key: (r: T) => string | number | null, order: string | null | undefined): T[] {
  const sign = order === 'desc' ? -1 : 1;
  return [...rows].sort((a, b) => {
    const x = key(a);
    const y = key(b);
    if (x === y) return 0;
    if (x === null) return 1;
    if (y === null) return -1;
    return (typeof x === 'number' && typeof y === 'number' ? x - y : trLower(String(x)).localeCompare(trLower(String(y)), 'tr')) * sign;
  });
}

export function limitOf(query: QueryRecord, max = 100): number {
  const n = Number(query.limit ?? max);
  return Number.isInteger(n) && n > 0 ? Math.min(n, max) : max;
}
