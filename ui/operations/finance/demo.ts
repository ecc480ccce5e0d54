import type { DemoRoutes } from '../../foundation/demo/demoApi';
import { conflict, demoNow, notFound } from '../../records/vehicles/demoStore';
import { DEMO_SERVICE_RECORDS } from '../services/demo';
import type { ActivityItem, BasicExpense, EquipmentExpense } from './api';
import { CATEGORY_LABELS, SUBCATEGORY_LABELS } from './expenseRules';
import { containedVat } from './rules';

// The sample workshop's finance: its visits as money events and vehicles' earnings, and a few
// invented expenses kept in memory so the expense form saves and edits in demo mode.

type Expense = (BasicExpense | EquipmentExpense) & { revisions: { publicId: string; createdAt: string; previousAmountCents: number; newAmountCents: number; previousCategory: string; newCategory: string; previousOccurredAt: string; newOccurredAt: string }[] };

const day = (offset: number) => new Date(Date.now() - offset * 86_400_000).toISOString();
let counter = 0;
const nextId = () => `demo-exp-n${++counter}`;

const expenses: Expense[] = [
  { publicId: 'demo-exp-1', family: 'BASIC', category: 'FUEL', amountCents: 185_000, paymentMethod: 'CARD', description: 'Servis aracı yakıtı', vatRateBps: 2000, vatAmountCents: containedVat(185_000, 2000), attachmentId: null, hasAttachment: false, occurredAt: day(1), createdAt: day(1), updatedAt: day(1), version: 1, createdBy: null, revisions: [] },
  {
    publicId: 'demo-exp-2',
    family: 'EQUIPMENT',
    subcategory: 'MACHINERY',
    name: 'Hava kompresörü',
    amountCents: 1_250_000,
    paymentMethod: 'TRANSFER',
    description: null,
    vatRateBps: 2000,
    vatAmountCents: containedVat(1_250_000, 2000),
    attachmentId: null,
    occurredAt: day(3),
    occurredOn: day(3).slice(0, 10),
    createdAt: day(3),
    updatedAt: day(3),
    version: 1,
    currency: 'TRY',
    entryMode: 'DIRECT_TOTAL',
    quantity: null,
    unitPriceCents: null,
    vendor: 'Usta Makine',
    workArea: null,
    brandModel: 'K-200',
    serialNumber: null,
    warrantyEndsOn: null,
    revisions: [],
  },
];
const answered = new Map<string, Expense>();

function fromBody(b: Record<string, unknown>, family: 'BASIC' | 'EQUIPMENT', old: Expense | null): Expense {
  const now = demoNow();
  const rate = b.vatRateBps === undefined ? (old?.vatRateBps ?? null) : (b.vatRateBps as number | null);
  const amount = b.entryMode === 'QUANTITY_UNIT_PRICE' ? Number(b.quantity) * Number(b.unitPriceCents) : Number(b.amountCents);
  const base = {
    publicId: old?.publicId ?? nextId(),
    amountCents: amount,
    paymentMethod: String(b.paymentMethod),
    description: typeof b.description === 'string' ? b.description : null,
    vatRateBps: rate,
    vatAmountCents: containedVat(amount, rate ?? 0),
    attachmentId: typeof b.attachmentId === 'string' ? b.attachmentId : (old?.attachmentId ?? null),
    createdAt: old?.createdAt ?? now,
    updatedAt: now,
    version: (old?.version ?? 0) + 1,
    revisions: old?.revisions ?? [],
  };
  if (family === 'BASIC') return { ...base, family, category: String(b.category), hasAttachment: base.attachmentId !== null, occurredAt: old?.occurredAt ?? now, createdBy: null };
  const text = (k: string) => (typeof b[k] === 'string' ? (b[k] as string) : null);
  return {
    ...base,
    family,
    subcategory: String(b.subcategory),
    name: String(b.name),
    occurredOn: String(b.occurredOn),
    occurredAt: `${String(b.occurredOn)}T09:00:00.000Z`,
    currency: 'TRY',
    entryMode: b.entryMode === 'QUANTITY_UNIT_PRICE' ? 'QUANTITY_UNIT_PRICE' : 'DIRECT_TOTAL',
    quantity: b.entryMode === 'QUANTITY_UNIT_PRICE' ? Number(b.quantity) : null,
    unitPriceCents: b.entryMode === 'QUANTITY_UNIT_PRICE' ? Number(b.unitPriceCents) : null,
    vendor: text('vendor'),
    workArea: text('workArea'),
    brandModel: text('brandModel'),
    serialNumber: text('serialNumber'),
    warrantyEndsOn: text('warrantyEndsOn'),
  };
}

const strip = ({ revisions: _r, ...e }: Expense) => e;
const categoryOf = (e: Expense) => (e.family === 'BASIC' ? e.category : e.subcategory);
const labelOf = (e: Expense) => (e.family === 'BASIC' ? CATEGORY_LABELS[e.category as keyof typeof CATEGORY_LABELS] : SUBCATEGORY_LABELS[e.subcategory as keyof typeof SUBCATEGORY_LABELS]) ?? categoryOf(e);

function since(period: string | null | undefined): string {
  const now = new Date();
  if (period === 'ALL_TIME') return '';
  if (period === 'LAST_30_DAYS') return day(30);
  if (period === 'LAST_90_DAYS') return day(90);
  if (period === 'THIS_YEAR') return `${now.getUTCFullYear()}-01-01`;
  return new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), 1)).toISOString();
}

function activity(period: string | null | undefined, kind: string | null | undefined): ActivityItem[] {
  const from = since(period);
  const out: ActivityItem[] = [];
  for (const s of DEMO_SERVICE_RECORDS) {
    const common = { customerFullName: s.vehicle?.customer?.fullName ?? null, plateNumber: s.vehicle?.plateNumber ?? '—', servicePublicId: s.publicId, title: s.title ?? '', vehiclePublicId: s.vehicle?.publicId ?? '', reversesEventPublicId: null };
    if ((s.paidAmountCents ?? 0) > 0)
      out.push({ ...common, id: `${s.publicId}-p`, kind: 'PAYMENT', axis: 'CASH_EVENT', amountCents: s.paidAmountCents ?? 0, occurredAt: s.completedAt ?? s.startedAt ?? demoNow(), paymentMethod: 'CASH' });
    if (s.status === 'COMPLETED' && s.completedAt)
      out.push({ ...common, id: `${s.publicId}-c`, kind: 'SERVICE_COMPLETED', axis: 'COMPLETION', amountCents: s.totalPriceCents ?? 0, occurredAt: s.completedAt, paymentMethod: null });
  }
  return out.filter((e) => e.occurredAt >= from && (!kind || e.kind === kind)).sort((a, b) => b.occurredAt.localeCompare(a.occurredAt));
}

export const financeDemo: DemoRoutes = {
  get(path, query) {
    if (path === '/api/financial-management/activity') {
      const from = since(query.period);
      return { items: activity(query.period, query.kind), nextCursor: null, period: { bucketKind: query.period === 'ALL_TIME' ? 'ALL' : 'MONTH', from: from.slice(0, 10), key: query.period ?? 'THIS_MONTH', to: demoNow().slice(0, 10) } };
    }
    if (path === '/api/financial-analytics/vehicles') {
      const from = since(query.period);
      const done = DEMO_SERVICE_RECORDS.filter((s) => s.status === 'COMPLETED' && (s.completedAt ?? '') >= from && s.vehicle);
      const byVehicle = new Map<string, typeof done>();
      for (const s of done) byVehicle.set(s.vehicle!.publicId, [...(byVehicle.get(s.vehicle!.publicId) ?? []), s]);
      const vehicles = [...byVehicle.values()].map((list) => {
        const v = list[0]!.vehicle!;
        const revenue = list.reduce((n, s) => n + (s.totalPriceCents ?? 0), 0);
        const cost = list.reduce((n, s) => n + (s.totalCostCents ?? 0), 0);
        return { vehiclePublicId: v.publicId, plateNumber: v.plateNumber, brand: v.brand, model: v.model, customerFullName: v.customer?.fullName ?? null, serviceCount: list.length, revenueCents: revenue, missingCostCount: 0, costCents: cost, profitCents: revenue - cost, lastCompletedAt: list.map((s) => s.completedAt ?? '').sort().at(-1)! };
      });
      const sum = (k: 'revenueCents' | 'costCents' | 'profitCents' | 'serviceCount') => vehicles.reduce((n, v) => n + v[k], 0);
      return { period: { key: query.period ?? 'THIS_MONTH', from: from.slice(0, 10), to: demoNow().slice(0, 10) }, totals: { vehicleCount: vehicles.length, serviceCount: sum('serviceCount'), revenueCents: sum('revenueCents'), costCents: sum('costCents'), profitCents: sum('profitCents'), missingCostCount: 0 }, truncated: false, vehicles };
    }
    if (path === '/api/shop-expenses') {
      const from = since(query.period);
      const q = (query.q ?? '').toLocaleLowerCase('tr');
      const rows = expenses
        .filter((e) => e.occurredAt >= from && (!query.family || query.family === 'ALL' || e.family === query.family))
        .filter((e) => !q || [e.family === 'EQUIPMENT' ? e.name : '', e.description ?? '', e.family === 'EQUIPMENT' ? (e.vendor ?? '') : ''].some((t) => t.toLocaleLowerCase('tr').includes(q)))
        .sort((a, b) => b.occurredAt.localeCompare(a.occurredAt));
      return {
        items: rows.map((e) => ({ publicId: e.publicId, family: e.family, familyLabel: e.family === 'BASIC' ? 'Temel gider' : 'Ekipman ve diğer', categoryKey: categoryOf(e), categoryLabel: labelOf(e), title: e.family === 'BASIC' ? labelOf(e) : e.name, amountCents: e.amountCents, paymentMethod: e.paymentMethod, vatRateBps: e.vatRateBps ?? null, vatAmountCents: e.vatAmountCents, occurredAt: e.occurredAt, currency: 'TRY', createdBy: null })),
        filteredCount: rows.length,
        filteredTotalCents: rows.reduce((n, e) => n + e.amountCents, 0),
        filteredVatTotalCents: rows.reduce((n, e) => n + e.vatAmountCents, 0),
        filteredWithVatCount: rows.filter((e) => (e.vatRateBps ?? 0) > 0).length,
        nextCursor: null,
      };
    }
    const m = /^\/api\/shop-expenses\/([^/]+)$/.exec(path);
    if (m) return expenses.find((e) => e.publicId === m[1]) ?? notFound();
    return undefined;
  },
  write(method, path, body) {
    const m = /^\/api\/(basic|equipment)-expenses(?:\/([^/]+))?$/.exec(path);
    if (!m) return undefined;
    const family = m[1] === 'basic' ? 'BASIC' : 'EQUIPMENT';
    if (method === 'POST' && !m[2]) {
      const key = String(body.clientRequestId);
      const seen = answered.get(key);
      if (seen) return strip(seen);
      const e = fromBody(body, family, null);
      expenses.unshift(e);
      answered.set(key, e);
      return strip(e);
    }
    if (method === 'PATCH' && m[2]) {
      const i = expenses.findIndex((e) => e.publicId === m[2] && e.family === family);
      if (i < 0) return notFound();
      const old = expenses[i]!;
      if (body.expectedVersion !== old.version) return conflict('Kayıt başka bir yerde değişti. Güncel bilgileri yeniden yükleyin.');
      const e = fromBody(body, family, old);
      if (e.amountCents !== old.amountCents || categoryOf(e) !== categoryOf(old) || e.occurredAt !== old.occurredAt)
        e.revisions = [{ publicId: nextId(), createdAt: demoNow(), previousAmountCents: old.amountCents, newAmountCents: e.amountCents, previousCategory: categoryOf(old), newCategory: categoryOf(e), previousOccurredAt: old.occurredAt, newOccurredAt: e.occurredAt }, ...old.revisions];
      expenses[i] = e;
      return strip(e);
    }
    return undefined;
  },
};
