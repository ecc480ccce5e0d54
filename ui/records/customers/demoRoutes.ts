import type { DemoRoutes } from '../../foundation/demo/demoApi';
import { conflict, demoId, demoNow, limitOf, liveVehicles, matches, notFound, sortBy, store } from '../vehicles/demoStore';
import { DEMO_SERVICE_RECORDS } from '../../operations/services/demo';
import type { Customer, OutstandingPage } from './api';

const ONE = /^\/api\/customers\/([^/]+)$/;
const VEHICLES = /^\/api\/customers\/([^/]+)\/vehicles$/;
const ACTION = /^\/api\/customers\/([^/]+)\/(archive|restore)$/;

function withVehicles(c: Customer, include: boolean): Customer {
  const own = liveVehicles().filter((v) => v.customerId === c.publicId);
  const out: Customer = { ...c, activeVehicleCount: own.length, pendingPaymentCents: owed(c) };
  if (include) out.vehicles = own.map((v) => ({ publicId: v.publicId, plateNumber: v.plateNumber, brand: v.brand, model: v.model, year: v.year ?? null, currentKm: v.currentKm ?? null, customerId: c.publicId }));
  return out;
}

function find(id: string): Customer {
  return store.customers.find((c) => c.publicId === id) ?? notFound();
}

function fromBody(body: Record<string, unknown>): Partial<Customer> {
  const corporate = body.customerType === 'CORPORATE';
  const name = String(corporate ? body.institutionName : body.fullName);
  return {
    customerType: corporate ? 'CORPORATE' : 'INDIVIDUAL',
    displayName: name,
    fullName: corporate ? null : name,
    institutionName: corporate ? name : null,
    taxIdentityNumber: corporate ? String(body.taxIdentityNumber) : null,
    phone: typeof body.phone === 'string' ? body.phone : null,
    note: typeof body.note === 'string' && body.note !== '' ? body.note : null,
  };
}

// The sample visits still owed, as the service lists them: completed ones with something left.
function unpaidRows(customerPublicId: string | undefined): OutstandingPage['items'] {
  return DEMO_SERVICE_RECORDS.filter((s) => s.status === 'COMPLETED' && (s.remainingAmountCents ?? 0) > 0)
    .filter((s) => !customerPublicId || s.vehicle?.customer?.publicId === customerPublicId)
    .map((s) => {
      const paid = s.paidAmountCents ?? 0;
      const owner = s.vehicle?.customer ? store.customers.find((c) => c.publicId === s.vehicle!.customer!.publicId) : undefined;
      return {
        servicePublicId: s.publicId,
        title: s.title,
        serviceType: s.serviceType,
        completedAt: s.completedAt,
        totalPriceCents: s.totalPriceCents ?? 0,
        paidAmountCents: paid,
        remainingAmountCents: s.remainingAmountCents ?? 0,
        paymentStatus: paid > 0 ? 'PARTIAL_PAYMENT' : 'PAYMENT_WAITING',
        vehicle: s.vehicle ? { publicId: s.vehicle.publicId, plateNumber: s.vehicle.plateNumber, brand: s.vehicle.brand, model: s.vehicle.model, brandLogoUrl: null } : null,
        ...(owner ? { customer: { publicId: owner.publicId, displayName: owner.displayName, fullName: owner.fullName, phone: owner.phone } } : {}),
        recordKind: 'VEHICLE_SERVICE',
      };
    });
}

const owed = (c: Customer) => (c.isArchived ? 0 : unpaidRows(c.publicId).reduce((n, r) => n + r.remainingAmountCents, 0));

export const customersDemo: DemoRoutes = {
  get(path, query) {
    if (path === '/api/customers') {
      const archive = query.includeArchived === 'true';
      let rows = store.customers.filter((c) => Boolean(c.isArchived) === archive);
      rows = rows.filter((c) => matches([c.displayName, c.phone, c.phone?.replace(/^\+90/, '0'), ...liveVehicles().filter((v) => v.customerId === c.publicId).map((v) => v.plateNumber)], query.search));
      if (query.hasBalance === 'true') rows = rows.filter((c) => owed(c) > 0);
      if (query.customerType) rows = rows.filter((c) => c.customerType === query.customerType);
      const counted = rows.map((c) => withVehicles(c, query.includeVehicles === 'true'));
      const key = query.sortBy === 'phone' ? (c: Customer) => c.phone : query.sortBy === 'vehicleCount' ? (c: Customer) => c.activeVehicleCount ?? 0 : (c: Customer) => c.displayName;
      return sortBy(counted, key, query.sortOrder).slice(0, limitOf(query));
    }
    if (path === '/api/outstanding-payments') {
      const all = unpaidRows(query.customerPublicId ?? undefined);
      const offset = Number(query.offset ?? 0) || 0;
      const limit = limitOf(query);
      return { items: all.slice(offset, offset + limit), pagination: { limit, offset, total: all.length } };
    }
    if (path === '/api/customers/receivables-summary') {
      const owing = store.customers.filter((c) => owed(c) > 0 && matches([c.displayName, c.phone], query.search));
      return { customerCount: owing.length, pendingPaymentCents: owing.reduce((a, c) => a + owed(c), 0) };
    }
    let m = VEHICLES.exec(path);
    if (m) {
      find(m[1]!);
      return liveVehicles()
        .filter((v) => v.customerId === m![1])
        .map((v) => ({ publicId: v.publicId, plateNumber: v.plateNumber, brand: v.brand, model: v.model, year: v.year ?? null, currentKm: v.currentKm ?? null, customer: null, serviceRecords: [], lastServiceDate: null, lastServiceTitle: null }));
    }
    m = ONE.exec(path);
    if (m) return withVehicles(find(m[1]!), false);
    return undefined;
  },
  write(method, path, body) {
    if (method === 'POST' && path === '/api/customers') {
      const same = store.customers.find((c) => c.clientRequestId === body.clientRequestId);
      if (same) return withVehicles(same, false);
      const now = demoNow();
      const id = demoId('cus');
      const c = { ...fromBody(body), publicId: id, id, shopId: 'demo-shop', isArchived: false, archivedAt: null, deletedAt: null, pendingPaymentCents: 0, lastServiceAt: null, clientRequestId: String(body.clientRequestId), source: 'VELMORA' as const, createdAt: now, updatedAt: now } as Customer;
      store.customers.unshift(c);
      return withVehicles(c, false);
    }
    let m = ONE.exec(path);
    if (method === 'PATCH' && m) {
      const c = find(m[1]!);
      if (c.isArchived) return notFound();
      Object.assign(c, fromBody(body), { note: typeof body.note === 'string' && body.note !== '' ? body.note : null, updatedAt: demoNow() });
      return withVehicles(c, false);
    }
    m = ACTION.exec(path);
    if (method === 'POST' && m) {
      const c = find(m[1]!);
      const archive = m[2] === 'archive';
      if (archive === Boolean(c.isArchived)) return conflict(archive ? 'Müşteri zaten arşivde.' : 'Müşteri arşivde değil.');
      const now = demoNow();
      c.isArchived = archive;
      c.archivedAt = archive ? now : null;
      for (const v of store.vehicles) {
        if (v.customerId !== c.publicId) continue;
        if (archive && !v.archivedAt && !v.deletedAt) Object.assign(v, { archivedAt: now, archiveSource: 'CUSTOMER_ARCHIVE' });
        else if (!archive && v.archiveSource === 'CUSTOMER_ARCHIVE') Object.assign(v, { archivedAt: null, archiveSource: null });
      }
      return { success: true };
    }
    return undefined;
  },
};
