import type { DemoRoutes } from '../../foundation/demo/demoApi';
import { istanbulDay } from '../../foundation/format/dates';
import { conflict, customerSummary, demoId, demoNow, liveVehicles, notFound } from '../vehicles/demoStore';
import type { MaintenanceContact, MaintenancePeriod } from './api';
import { addMonths } from './rules';

// The sample workshop's follow-ups, kept in memory; due states are worked out as the service
// does, in Istanbul days, with a window of 14 days so the sample shows every group.
const APPROACHING_DAYS = 14;
const DAY_MS = 86_400_000;

interface Stored {
  publicId: string;
  vehicleId: string;
  due: string;
  status: MaintenancePeriod['status'];
  createdAt: string;
  closedAt: string | null;
  contacts: MaintenanceContact[];
}

const today = () => istanbulDay(new Date());
const shift = (days: number) => istanbulDay(new Date(Date.now() + days * DAY_MS));

let periods: Stored[] | null = null;
function all(): Stored[] {
  periods ??= [
    { publicId: 'demo-bkm-1', vehicleId: 'demo-veh-1', due: shift(-6), status: 'active', createdAt: '2026-01-05T09:00:00.000Z', closedAt: null, contacts: [] },
    { publicId: 'demo-bkm-2', vehicleId: 'demo-veh-2', due: shift(0), status: 'active', createdAt: '2026-01-05T09:00:00.000Z', closedAt: null, contacts: [] },
    { publicId: 'demo-bkm-3', vehicleId: 'demo-veh-4', due: shift(9), status: 'active', createdAt: '2026-01-05T09:00:00.000Z', closedAt: null, contacts: [] },
    { publicId: 'demo-bkm-4', vehicleId: 'demo-veh-5', due: addMonths(today(), 4), status: 'active', createdAt: '2026-01-05T09:00:00.000Z', closedAt: null, contacts: [] },
    { publicId: 'demo-bkm-5', vehicleId: 'demo-veh-3', due: shift(-120), status: 'completed', createdAt: '2025-06-05T09:00:00.000Z', closedAt: '2025-10-01T09:00:00.000Z', contacts: [] },
  ];
  return periods;
}

function view(s: Stored, withContacts: boolean): MaintenancePeriod | null {
  const v = liveVehicles().find((x) => x.publicId === s.vehicleId);
  if (!v) return null;
  const owner = customerSummary(v.customerId);
  const active = s.status === 'active';
  const days = Math.round((Date.parse(`${s.due}T00:00:00Z`) - Date.parse(`${today()}T00:00:00Z`)) / DAY_MS);
  const urgency = !active ? null : days < 0 ? 'overdue' : days <= APPROACHING_DAYS ? 'approaching' : 'scheduled';
  return {
    publicId: s.publicId,
    status: s.status,
    nextMaintenanceDate: s.due,
    derived: { daysUntil: active ? days : null, isOverdue: urgency === 'overdue', isApproaching: urgency === 'approaching', urgency },
    vehicle: { publicId: v.publicId, plateNumber: v.plateNumber, brand: v.brand, model: v.model, year: v.year ?? null },
    // The store keeps the owner by id; the vehicle's own customer field is filled only on reads.
    customer: owner ? { publicId: owner.publicId, fullName: owner.displayName || owner.fullName || '', phone: owner.phone } : null,
    sourceService: null,
    completedService: null,
    createdAt: s.createdAt,
    closedAt: s.closedAt,
    remindersStoppedAt: s.closedAt,
    ...(withContacts ? { contacts: s.contacts } : {}),
  };
}

const ONE = /^\/api\/maintenance-periods\/([^/]+)$/;
const ACTION = /^\/api\/maintenance-periods\/([^/]+)\/(close|contacts)$/;
const find = (id: string) => all().find((p) => p.publicId === id && view(p, false)) ?? notFound();
const closed = () => conflict('Kapatılmış bakım dönemi değiştirilemez.', 'MAINTENANCE_CLOSED');

function open(vehicleId: string, due: string): Stored {
  if (all().some((p) => p.vehicleId === vehicleId && p.status === 'active')) conflict('Yeni bakım eklemek için önce açık dönemi kapatın.', 'MAINTENANCE_ACTIVE_EXISTS');
  const s: Stored = { publicId: demoId('bkm'), vehicleId, due, status: 'active', createdAt: demoNow(), closedAt: null, contacts: [] };
  all().push(s);
  return s;
}

export const maintenanceDemo: DemoRoutes = {
  get(path, query) {
    if (path === '/api/maintenance-periods') {
      const scope = query.scope ?? 'all';
      return all()
        .filter((p) => scope === 'all' || (scope === 'active') === (p.status === 'active'))
        .map((p) => view(p, false))
        .filter((p): p is MaintenancePeriod => p !== null);
    }
    const one = ONE.exec(path);
    if (one) return view(find(one[1]!), true);
    return undefined;
  },
  write(method, path, body) {
    if (method === 'POST' && path === '/api/maintenance-periods') {
      if (!liveVehicles().some((v) => v.publicId === body.vehiclePublicId)) notFound();
      return view(open(String(body.vehiclePublicId), String(body.nextMaintenanceDate)), true);
    }
    const one = ONE.exec(path);
    if (one && method === 'PATCH') {
      const s = find(one[1]!);
      if (s.status !== 'active') closed();
      s.due = String(body.nextMaintenanceDate);
      return view(s, true);
    }
    const action = ACTION.exec(path);
    if (!action || method !== 'POST') return undefined;
    const s = find(action[1]!);
    if (s.status !== 'active') closed();
    if (action[2] === 'contacts') {
      s.contacts.unshift({ publicId: demoId('bkt'), createdAt: demoNow(), createdByName: 'Örnek Kullanıcı', method: body.method as MaintenanceContact['method'], outcome: body.outcome as MaintenanceContact['outcome'] });
      return view(s, true);
    }
    s.status = body.status as MaintenancePeriod['status'];
    s.closedAt = demoNow();
    const next = body.newPeriod as { nextMaintenanceDate: string } | undefined;
    return { period: view(s, true), nextPeriod: next ? view(open(s.vehicleId, next.nextMaintenanceDate), true) : null };
  },
};
